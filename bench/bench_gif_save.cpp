// Benchmark of the whole GIF save of a capture (octree reduction, mapping, LZW, file) against
// libgd (gdImageTrueColorToPalette then gdImageGif) and Pillow (quantize with FASTOCTREE, no
// dither, then save; in a python3 process that stays, driven one save at a time), on the same
// pixels, the four taking turns: ours on one thread, ours on four ("gif save all cores"),
// libgd, Pillow. Each file is then decoded with giflib: ours on one and on four threads must be
// the same bytes, and every file's colours are compared with the capture (PSNR). Also the
// writing of the imported frame's file against cgif writing the same indices and table (both
// decoded back to those indices), and the peak memory of one save over the capture it starts
// from, in a fresh process of its own.
//
// Usage: bench_gif_save [PPM_FOLDER]. Without a folder the corpus images ($SNAPDECK_CORPUS, else
// the corpus beside the checkout) are converted to PPM into a temporary folder first (with the
// corpus's own to_ppm_bmp.sh).

#include <cgif.h>
#include <gd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GIFImage.h"
#include "bench/BenchCorpus.h"
#include "bench/BenchGoals.h"
#include "bench/GifCheck.h"
#include "bench/PillowPeer.h"
#include "gif/GIF.h"
#include "platform/Bitmap.h"

namespace {

using namespace snapdeck;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 15;

struct TPPM {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> RGB;
};

TPPM LoadPPM(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  TPPM ppm;
  in >> magic >> ppm.Width >> ppm.Height >> maxValue;
  in.get();
  if (magic != "P6" || maxValue != 255)
    throw std::runtime_error("not an 8-bit P6 file: " + Path.string());
  ppm.RGB.resize(static_cast<std::size_t>(ppm.Width) * static_cast<std::size_t>(ppm.Height) * 3);
  in.read(reinterpret_cast<char*>(ppm.RGB.data()), static_cast<std::streamsize>(ppm.RGB.size()));
  return ppm;
}

// The capture as the screen grab leaves it: a device-dependent bitmap of the 32-bit display.
std::unique_ptr<TBitmap> MakeCapture(const TPPM& Ppm) {
  auto capture = std::make_unique<TBitmap>();
  capture->SetSize(Ppm.Width, Ppm.Height);
  const std::uint8_t* in = Ppm.RGB.data();
  for (int y = 0; y < Ppm.Height; ++y) {
    std::uint8_t* out = capture->ScanLine(y).data();
    for (int x = 0; x < Ppm.Width; ++x, in += 3, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = 0;
    }
  }
  return capture;
}

// One GIF save as the save command runs it.
// Threads: 0 as the save command runs it (every processor of the affinity mask, at most 8).
void SaveOurs(TBitmap& Capture, const std::string& Target, unsigned Threads = 0) {
  TGIFOptions options;
  options.PaletteMethod = pmOctreeSystem;
  options.DataCoding = dcDictionary;
  options.Threads = Threads;
  WriteGIFFile(&Capture, Target, options);
}

// The threads of the "all cores" line.
constexpr unsigned kAllCores = 4;

std::vector<char> ReadBytes(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

// One save of ours, in milliseconds.
double TimeOurs(const TPPM& Ppm, const std::string& Target, unsigned Threads) {
  const std::unique_ptr<TBitmap> capture = MakeCapture(Ppm);
  const auto start = Clock::now();
  SaveOurs(*capture, Target, Threads);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One save of libgd, in milliseconds.
double TimeLibgd(const TPPM& Ppm, const std::string& Target) {
  gdImagePtr im = gdImageCreateTrueColor(Ppm.Width, Ppm.Height);
  const std::uint8_t* in = Ppm.RGB.data();
  for (int y = 0; y < Ppm.Height; ++y)
    for (int x = 0; x < Ppm.Width; ++x, in += 3)
      im->tpixels[y][x] = gdTrueColor(in[0], in[1], in[2]);
  const auto start = Clock::now();
  gdImageTrueColorToPalette(im, 0, 256);
  FILE* file = std::fopen(Target.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + Target);
  gdImageGif(im, file);
  std::fclose(file);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  gdImageDestroy(im);
  return ms;
}

// The medians of ours on one thread, ours on kAllCores threads, libgd and Pillow (NaN without
// it), run in turns so that all see the same state of the machine. The files of the last turn
// stay for the check.
struct TSaveTimes {
  double OneCore = 0;
  double AllCores = 0;
  double Libgd = 0;
  double Pillow = NAN;
};

struct TTargets {
  std::string OneCore, AllCores, Libgd, Pillow;
};

TSaveTimes TimeSaves(const TPPM& Ppm, const TTargets& Targets, bench::TPillowPeer& Pillow,
                     const std::string& PillowKey) {
  std::vector<double> one, all, gd, py;
  for (int run = 0; run < kRuns; ++run) {
    one.push_back(TimeOurs(Ppm, Targets.OneCore, 1));
    all.push_back(TimeOurs(Ppm, Targets.AllCores, kAllCores));
    gd.push_back(TimeLibgd(Ppm, Targets.Libgd));
    if (Pillow.Ok()) py.push_back(Pillow.Time("gifsave " + PillowKey + " " + Targets.Pillow));
  }
  TSaveTimes times{Median(one), Median(all), Median(gd)};
  if (!py.empty()) times.Pillow = Median(py);
  return times;
}

// The check of the saves' files: ours the same bytes on one and on four threads, and each
// file's colours against the capture.
void CheckSaves(const TPPM& Ppm, const TTargets& Targets, bool WithPillow) {
  const bool same = ReadBytes(Targets.OneCore) == ReadBytes(Targets.AllCores);
  auto psnr = [&](const std::string& File) {
    const bench::TDecodedFrame frame = bench::DecodeGifFile(File);
    if (!frame.Ok || frame.Width != Ppm.Width || frame.Height != Ppm.Height) return double(NAN);
    return bench::Psnr(Ppm.RGB, frame.RGB);
  };
  std::printf("  decoded: ours %.2f dB (%s on 1 and %u threads), libgd %.2f dB",
              psnr(Targets.OneCore), same ? "same bytes" : "DIFFERENT BYTES", kAllCores,
              psnr(Targets.Libgd));
  if (WithPillow) std::printf(", pillow %.2f dB", psnr(Targets.Pillow));
  std::printf("\n");
}

int WriteToFile(void* Context, const std::uint8_t* Data, const std::size_t Count) {
  return std::fwrite(Data, 1, Count, static_cast<FILE*>(Context)) == Count ? CGIF_OK : CGIF_EWRITE;
}

// The file of an imported capture: ours through WriteGIFFile, cgif from the frame's indices and
// local table through its write callback into a plain file. Median milliseconds of each.
std::pair<double, double> TimeWrites(const TPPM& Ppm, const std::string& Target,
                                     const std::string& PeerTarget) {
  const std::unique_ptr<TBitmap> capture = MakeCapture(Ppm);
  TGIFImage image;
  image.PaletteMethod = pmOctreeSystem;
  image.DataCoding = dcDictionary;
  image.ImportFrom(capture.get());
  TGIFSubImage& frame = image.Frames[0];
  std::vector<std::uint8_t> table(frame.LocalMap.Triplets.begin(),
                                  frame.LocalMap.Triplets.begin() + 3 * frame.LocalMap.EntryCount);
  auto writeCgif = [&] {
    FILE* file = std::fopen(PeerTarget.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot create " + PeerTarget);
    CGIF_Config config{};
    config.attrFlags = CGIF_ATTR_NO_GLOBAL_TABLE;
    config.width = frame.Descriptor.FrameWidth;
    config.height = frame.Descriptor.FrameHeight;
    config.pWriteFn = WriteToFile;
    config.pContext = file;
    CGIF* gif = cgif_newgif(&config);
    CGIF_FrameConfig frameConfig{};
    frameConfig.attrFlags = CGIF_FRAME_ATTR_USE_LOCAL_TABLE;
    frameConfig.pLocalPalette = table.data();
    frameConfig.numLocalPaletteEntries = static_cast<std::uint16_t>(frame.LocalMap.EntryCount);
    frameConfig.pImageData = frame.IndexBuffer.data();
    const bool ok = gif != nullptr && cgif_addframe(gif, &frameConfig) == CGIF_OK;
    if (gif == nullptr || cgif_close(gif) != CGIF_OK || !ok)
      throw std::runtime_error("cgif failed");
    std::fclose(file);
  };
  std::vector<double> ours, peer;
  auto time = [](auto&& Step) {
    const auto start = Clock::now();
    Step();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  for (int run = 0; run < kRuns; ++run) {
    ours.push_back(time([&] { image.WriteGIFFile(Target); }));
    peer.push_back(time(writeCgif));
  }
  // Both files decode to the frame's indices.
  for (const std::string& file : {Target, PeerTarget}) {
    const bench::TDecodedFrame decoded = bench::DecodeGifFile(file);
    if (!decoded.Ok || decoded.Indices != frame.IndexBuffer)
      std::printf("  gif write: %s does not decode to the frame's indices\n", file.c_str());
  }
  return {Median(ours), Median(peer)};
}

void PrintRatio(const char* Job, const std::string& Name, double Ours, const char* Peer,
                double PeerMs) {
  const double ratio = PeerMs / Ours;
  std::printf("%s %s: ours %.2f ms, %s %.2f ms, ratio %.2f%s\n", Job, Name.c_str(), Ours, Peer,
              PeerMs, ratio, bench::GoalText(Job, Peer, Name, ratio).c_str());
}

// In a fresh process: the memory one save needs at its peak beyond the capture it starts from.
int MeasurePeak(const std::string& Ppm, const std::string& Target) {
  std::unique_ptr<TBitmap> capture;
  {
    const TPPM ppm = LoadPPM(Ppm);
    capture = MakeCapture(ppm);
  }
  std::printf("%ld\n", bench::PeakKilobytesOf([&] { SaveOurs(*capture, Target); }));
  return 0;
}

}  // namespace

// The corpus converted to PPM in a new temporary folder, removed at the end.
class TConvertedCorpus {
 public:
  TConvertedCorpus() {
    const char* fromEnvironment = std::getenv("SNAPDECK_CORPUS");
    const fs::path corpus = fromEnvironment != nullptr && *fromEnvironment != '\0'
                                ? fs::path(fromEnvironment)
                                : fs::path(SNAPDECK_CORPUS_DIR);
    std::string pattern = (fs::temp_directory_path() / "snapdeck-gif-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary folder");
    Folder = pattern;
    const std::string command =
        "sh '" + (corpus / "to_ppm_bmp.sh").string() + "' '" + Folder.string() + "' >/dev/null";
    if (std::system(command.c_str()) != 0)
      throw std::runtime_error("cannot convert the corpus in " + corpus.string());
    for (const auto& entry : fs::directory_iterator(Folder))
      if (entry.path().extension() == ".bmp") fs::remove(entry.path());
  }
  ~TConvertedCorpus() {
    std::error_code ignored;
    fs::remove_all(Folder, ignored);
  }
  TConvertedCorpus(const TConvertedCorpus&) = delete;
  TConvertedCorpus& operator=(const TConvertedCorpus&) = delete;
  fs::path Folder;
};

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--peak") return MeasurePeak(argv[2], argv[3]);
  std::unique_ptr<TConvertedCorpus> converted;
  if (argc < 2) converted = std::make_unique<TConvertedCorpus>();
  const fs::path folder = converted ? converted->Folder : fs::path(argv[1]);
  // Files go to memory-backed storage where there is some, so that the disk does not decide.
  const fs::path out =
      fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const std::string target =
      (out / ("snapdeck-gif-bench-" + std::to_string(getpid()) + ".gif")).string();
  const std::string peerTarget = target + ".peer.gif";
  const TTargets targets{target, target + ".cores.gif", target + ".libgd.gif",
                         target + ".pillow.gif"};
  bench::TPillowPeer pillow(SNAPDECK_BENCH_DIR "/pillow_peer.py");
  if (!pillow.Ok()) std::printf("(Pillow did not start: no Pillow lines)\n");

  std::vector<fs::path> images;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".ppm") images.push_back(entry.path());
  std::sort(images.begin(), images.end());
  if (images.empty()) {
    std::fprintf(stderr, "no .ppm files in %s\n", folder.c_str());
    return 2;
  }

  for (const fs::path& path : images) {
    const std::string name = path.stem().string();
    const TPPM ppm = LoadPPM(path);
    const bool withPillow = pillow.Ok() && pillow.Ask("load img " + path.string()) == "ok";
    const TSaveTimes saves = TimeSaves(ppm, targets, pillow, "img");
    const double ours = saves.OneCore;
    const double megapixels = ppm.Width * static_cast<double>(ppm.Height) / 1e6;
    PrintRatio("gif save", name, ours, "libgd", saves.Libgd);
    if (withPillow) PrintRatio("gif save", name, ours, "pillow", saves.Pillow);
    PrintRatio("gif save all cores", name, saves.AllCores, "libgd", saves.Libgd);
    if (withPillow) PrintRatio("gif save all cores", name, saves.AllCores, "pillow", saves.Pillow);
    CheckSaves(ppm, targets, withPillow);
    const auto [write, cgif] = TimeWrites(ppm, target, peerTarget);
    PrintRatio("gif write", name, write, "cgif", cgif);
    std::printf("  (%.2f ms per megapixel, file %ju bytes)\n", ours / megapixels,
                static_cast<std::uintmax_t>(fs::file_size(target)));
    std::fflush(stdout);
    std::string command = "'";
    command += argv[0];
    command += "' --peak '" + path.string() + "' '" + target + "'";
    const std::string peak = bench::RunAndRead(command);
    const double peakMB = std::strtod(peak.c_str(), nullptr) / 1024.0;
    const double captureMB = megapixels * 4.0 * 1e6 / (1024.0 * 1024.0);
    std::printf(
        "  peak memory of the save: %.1f MB over the capture, %.2f x the 32-bit capture (%.1f "
        "MB)\n",
        peakMB, peakMB / captureMB, captureMB);
  }
  for (const std::string& file :
       {target, peerTarget, targets.AllCores, targets.Libgd, targets.Pillow})
    fs::remove(file);
  return 0;
}
