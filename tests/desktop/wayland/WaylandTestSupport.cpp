// Pictures for the tests on sway, written and read through files in a temporary folder.

#include "tests/desktop/wayland/WaylandTestSupport.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace snapdeck::test {

namespace fs = std::filesystem;

namespace {

void WritePpm(const TPicture& Picture, const std::string& Path) {
  std::ofstream out(Path, std::ios::binary);
  out << "P6\n" << Picture.Width << " " << Picture.Height << "\n255\n";
  for (const std::uint32_t pixel : Picture.Pixels) {
    const char rgb[3] = {char(pixel >> 16), char(pixel >> 8), char(pixel)};
    out.write(rgb, 3);
  }
  if (!out) throw std::runtime_error("cannot write " + Path);
}

std::string TempName(const std::string& Suffix) {
  static int counter = 0;
  return (fs::temp_directory_path() / ("snapdeck-wayland-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(++counter) + Suffix))
      .string();
}

}  // namespace

TPicture Pattern(int Width, int Height) {
  TPicture picture{Width, Height, {}};
  picture.Pixels.reserve(std::size_t(Width) * std::size_t(Height));
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      picture.Pixels.push_back(std::uint32_t((x * 7) & 255) << 16 |
                               std::uint32_t((y * 3 + x / 256) & 255) << 8 |
                               std::uint32_t((x ^ y) & 255));
  return picture;
}

TPicture Crop(const TPicture& Source, int X, int Y, int Width, int Height) {
  TPicture part{Width, Height,
                std::vector<std::uint32_t>(std::size_t(Width) * std::size_t(Height))};
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const int sx = X + x, sy = Y + y;
      if (sx >= 0 && sy >= 0 && sx < Source.Width && sy < Source.Height)
        part.Pixels[std::size_t(y) * std::size_t(Width) + std::size_t(x)] = Source.At(sx, sy);
    }
  return part;
}

TPicture Enlarged(const TPicture& Source, int Factor) {
  TPicture large{Source.Width * Factor, Source.Height * Factor, {}};
  large.Pixels.reserve(std::size_t(large.Width) * std::size_t(large.Height));
  for (int y = 0; y < large.Height; ++y)
    for (int x = 0; x < large.Width; ++x) large.Pixels.push_back(Source.At(x / Factor, y / Factor));
  return large;
}

void Paste(TPicture& Into, const TPicture& Part, int X, int Y) {
  for (int y = 0; y < Part.Height; ++y)
    for (int x = 0; x < Part.Width; ++x) {
      const int tx = X + x, ty = Y + y;
      if (tx >= 0 && ty >= 0 && tx < Into.Width && ty < Into.Height)
        Into.Pixels[std::size_t(ty) * std::size_t(Into.Width) + std::size_t(tx)] = Part.At(x, y);
    }
}

void WritePng(const TPicture& Picture, const std::string& Path) {
  const std::string ppm = TempName(".ppm");
  WritePpm(Picture, ppm);
  const std::string command =
      "/usr/bin/python3 -c 'import sys; from PIL import Image; "
      "Image.open(sys.argv[1]).save(sys.argv[2])' '" +
      ppm + "' '" + Path + "'";
  const int status = std::system(command.c_str());
  fs::remove(ppm);
  if (status != 0) throw std::runtime_error("Pillow could not write " + Path);
}

TPicture ReadPpm(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  TPicture picture;
  in >> magic >> picture.Width >> picture.Height >> maxval;
  in.get();
  if (!in || magic != "P6" || maxval != 255)
    throw std::runtime_error("not a P6 picture of maxval 255: " + Path);
  std::vector<unsigned char> bytes(std::size_t(picture.Width) * std::size_t(picture.Height) * 3);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!in) throw std::runtime_error("short picture: " + Path);
  picture.Pixels.reserve(bytes.size() / 3);
  for (std::size_t i = 0; i < bytes.size(); i += 3)
    picture.Pixels.push_back(std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 |
                             bytes[i + 2]);
  return picture;
}

TPicture ReadWithPillow(const std::string& Path) {
  const std::string ppm = TempName(".ppm");
  const std::string command =
      "/usr/bin/python3 -c 'import sys; from PIL import Image; "
      "Image.open(sys.argv[1]).convert(\"RGB\").save(sys.argv[2], "
      "\"PPM\")' '" +
      Path + "' '" + ppm + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("Pillow cannot read " + Path);
  TPicture picture = ReadPpm(ppm);
  fs::remove(ppm);
  return picture;
}

TPicture Grim(const SwayServer& Sway, const std::string& Output) {
  return GrimWith(
      Sway, Output.empty() ? std::vector<std::string>{} : std::vector<std::string>{"-o", Output});
}

TPicture GrimRegion(const SwayServer& Sway, const std::string& Geometry) {
  return GrimWith(Sway, {"-g", Geometry});
}

std::unique_ptr<SwayServer> SwayShowing(const TPicture& Background, SwayOptions Options) {
  Options.Background = TempName(".png");
  WritePng(Background, Options.Background);
  std::unique_ptr<SwayServer> sway;
  try {
    sway = std::make_unique<SwayServer>(Options);
  } catch (...) {
    fs::remove(Options.Background);
    throw;
  }
  fs::remove(Options.Background);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Grim(*sway, "HEADLESS-1") != Background) {
    if (std::chrono::steady_clock::now() > limit)
      throw std::runtime_error("HEADLESS-1 never shows the background:\n" + sway->Log());
    usleep(20000);
  }
  return sway;
}

TPicture GrimWith(const SwayServer& Sway, const std::vector<std::string>& Options) {
  const std::string file = TempName(".ppm");
  std::vector<std::string> args = {"grim", "-t", "ppm"};
  args.insert(args.end(), Options.begin(), Options.end());
  args.push_back(file);
  Sway.Run(args);
  TPicture picture = ReadPpm(file);
  fs::remove(file);
  return picture;
}

namespace {

struct ProgramCopy {
  fs::path Dir, Program, WindowProgram, ScreenCopy, Suppressions;
  explicit ProgramCopy(bool WithScreenCopy) {
    std::string pattern = (fs::temp_directory_path() / "snapdeck-program-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Dir = pattern;
    Program = Dir / "snapdeck";
    // The window program beside it, where the program looks for it first.
    WindowProgram = Dir / fs::path(SNAPDECK_WINDOW_PROGRAM).filename();
    Suppressions = Dir / "lsan.supp";
    fs::copy_file(SNAPDECK_PROGRAM, Program);
    fs::copy_file(SNAPDECK_WINDOW_PROGRAM, WindowProgram);
    ScreenCopy = Dir / fs::path(SNAPDECK_SCREEN_COPY_MODULE).filename();
    if (WithScreenCopy) fs::copy_file(SNAPDECK_SCREEN_COPY_MODULE, ScreenCopy);
    std::ofstream(Suppressions) << "leak:libwayland-client.so\n";
    fs::permissions(Dir, fs::perms(0755));
    fs::permissions(Program, fs::perms(0755));
    fs::permissions(WindowProgram, fs::perms(0755));
    if (WithScreenCopy) fs::permissions(ScreenCopy, fs::perms(0644));
    fs::permissions(Suppressions, fs::perms(0644));
  }
  ~ProgramCopy() {
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }
};

const ProgramCopy& Copy() {
  static const ProgramCopy copy(true);
  return copy;
}

}  // namespace

const std::string& ProgramForAnyUser() {
  static const std::string program = Copy().Program.string();
  return program;
}

const std::string& ProgramWithoutScreenCopyModule() {
  static const ProgramCopy copy(false);
  static const std::string program = copy.Program.string();
  return program;
}

std::string ProgramEnvironment() {
  return "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "
         "LSAN_OPTIONS=print_suppressions=0:suppressions=" +
         Copy().Suppressions.string();
}

std::string FirstDifference(const TPicture& A, const TPicture& B) {
  if (A.Width != B.Width || A.Height != B.Height)
    return "sizes " + std::to_string(A.Width) + "x" + std::to_string(A.Height) + " and " +
           std::to_string(B.Width) + "x" + std::to_string(B.Height);
  for (int y = 0; y < A.Height; ++y)
    for (int x = 0; x < A.Width; ++x)
      if (A.At(x, y) != B.At(x, y)) {
        char text[96];
        std::snprintf(text, sizeof text, "%d,%d: 0x%06x != 0x%06x", x, y, A.At(x, y), B.At(x, y));
        return text;
      }
  return {};
}

std::optional<TPoint> FindPicture(const TPicture& Shown, const TPicture& Picture, int MaxX,
                                  int MaxY) {
  for (int dy = 1; dy <= MaxY; ++dy)
    for (int dx = 1; dx <= MaxX; ++dx) {
      bool same = true;
      for (int y = 0; y < 100 && same; ++y)
        for (int x = 0; x < 200 && same; ++x) same = Shown.At(dx + x, dy + y) == Picture.At(x, y);
      if (same) return TPoint{dx, dy};
    }
  return std::nullopt;
}

}  // namespace snapdeck::test
