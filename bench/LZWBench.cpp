// Times the dictionary encoder against giflib's EGifPutLine on the index data of the corpus
// images, both writing to memory, one thread. The corpus PNGs are turned into PPM files in a
// temporary folder first; their colours go to a fixed 256-colour palette (3 bits of red and
// green, 2 of blue, nearest level per channel).
// Usage: bench_lzw [CORPUS_DIR]   (or SNAPDECK_CORPUS=DIR; by default the shared corpus beside
// the checkout) prints "image: ours A ms, giflib B ms, ratio B/A" per image.

#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/GIFEncoder.h"
#include "platform/Stream.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct IndexImage {
  std::string Name;
  unsigned Width = 0;
  unsigned Height = 0;
  Bytes Indices;
};

std::uint8_t Level(unsigned value, unsigned levels) {
  return static_cast<std::uint8_t>((value * (levels - 1) + 127) / 255);
}

// Reads a binary PPM (P6, maxval 255) and maps each pixel to the 8-8-4 level palette.
IndexImage ReadPpm(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  unsigned maxValue = 0;
  IndexImage image;
  in >> magic >> image.Width >> image.Height >> maxValue;
  in.get();
  if (magic != "P6" || maxValue != 255) throw std::runtime_error("not an 8-bit PPM: " + path.string());
  Bytes rgb(std::size_t{image.Width} * image.Height * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  if (!in) throw std::runtime_error("short PPM: " + path.string());
  image.Name = path.stem().string();
  image.Indices.resize(std::size_t{image.Width} * image.Height);
  for (std::size_t i = 0; i < image.Indices.size(); ++i) {
    image.Indices[i] = static_cast<std::uint8_t>(Level(rgb[3 * i], 8) << 5 |
                                                 Level(rgb[3 * i + 1], 8) << 2 |
                                                 Level(rgb[3 * i + 2], 4));
  }
  return image;
}

std::size_t EncodeOurs(const IndexImage& image) {
  snapdeck::TMemoryStream stream;
  snapdeck::CreateGIFEncoder(snapdeck::dcDictionary)
      ->EncodeImage(stream, 8, 256, image.Indices, false, image.Width, image.Height);
  return stream.Memory().size();
}

int WriteToMemory(GifFileType* gif, const GifByteType* data, int count) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + count);
  return count;
}

std::size_t EncodeGiflib(const IndexImage& image) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToMemory, &error);
  if (gif == nullptr) throw std::runtime_error("EGifOpen failed");
  std::vector<GifColorType> colours(256);
  for (unsigned i = 0; i < 256; ++i) {
    colours[i] = {static_cast<GifByteType>((i >> 5) * 255 / 7),
                  static_cast<GifByteType>(((i >> 2) & 7) * 255 / 7),
                  static_cast<GifByteType>((i & 3) * 255 / 3)};
  }
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  const int width = static_cast<int>(image.Width);
  const int height = static_cast<int>(image.Height);
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_ERROR &&
            EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_ERROR &&
            EGifPutLine(gif, const_cast<GifPixelType*>(image.Indices.data()),
                        width * height) != GIF_ERROR;
  ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
  GifFreeMapObject(map);
  if (!ok) throw std::runtime_error("giflib failed");
  return out.size();
}

// The median time of one call in milliseconds, over enough calls to take about half a second.
double MedianMs(const std::function<std::size_t()>& call) {
  std::vector<double> times;
  double total = 0;
  while (times.size() < 5 || (total < 500 && times.size() < 101)) {
    const auto start = std::chrono::steady_clock::now();
    volatile std::size_t size = call();
    (void)size;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
    total += took.count();
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const char* fromEnvironment = std::getenv("SNAPDECK_CORPUS");
  const fs::path corpus = argc > 1                  ? fs::path(argv[1])
                          : fromEnvironment != nullptr ? fs::path(fromEnvironment)
                                                       : fs::path(SNAPDECK_CORPUS_DIR);
  const fs::path script = corpus / "to_ppm_bmp.sh";
  if (!fs::exists(script)) {
    std::cerr << "no corpus at " << corpus << " (give its folder as the argument)\n";
    return 2;
  }
  char pattern[] = "/tmp/snapdeck-lzw-bench.XXXXXX";
  const char* folder = mkdtemp(pattern);
  if (folder == nullptr) return 2;
  const fs::path temp(folder);
  const std::string command = "sh '" + script.string() + "' '" + temp.string() + "' >/dev/null";
  int status = std::system(command.c_str());
  try {
    if (status != 0) throw std::runtime_error("converting the corpus failed");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(temp)) {
      if (entry.path().extension() == ".ppm") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const IndexImage image = ReadPpm(file);
      const double ours = MedianMs([&] { return EncodeOurs(image); });
      const double giflib = MedianMs([&] { return EncodeGiflib(image); });
      std::printf("%s: ours %.2f ms, giflib %.2f ms, ratio %.2f\n", image.Name.c_str(), ours,
                  giflib, giflib / ours);
      std::fflush(stdout);
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    status = 1;
  }
  fs::remove_all(temp);
  return status == 0 ? 0 : 1;
}
