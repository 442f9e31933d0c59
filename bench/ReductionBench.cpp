// Reduction of the corpus captures to 256 colours: ConvertToPaletted with the save path's
// settings (octree framed by the static colours, no dithering, on the calling thread) against
// libgd's gdImageTrueColorToPalette(im, 0, 256) and Pillow's quantize(256, method=FASTOCTREE,
// dither=NONE) (in a python3 process that stays, driven one call at a time), each on pixels
// already decoded, the three taking turns. Each result is then compared with the capture
// (PSNR of the palette colours of its indices), and the peak memory of one conversion over its
// 24-bit source is read in a fresh process of its own, from the resident set's high-water mark,
// so that the mapped pixel buffers count as much as the heap.
// Usage: bench_reduction [CORPUS_DIR]; the corpus defaults to $SNAPDECK_CORPUS or the folder the
// build was configured with (../shared/corpus). Its PNGs are converted with its to_ppm_bmp.sh
// into a temporary folder that is removed at the end. Prints per capture one line per peer,
// "NAME: ours 1.23 ms, libgd 4.56 ms, ratio 3.71" (medians; ratio = peer time / our time).

#include <gd.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ColorReduction.h"
#include "bench/BenchCorpus.h"
#include "bench/BenchGoals.h"
#include "bench/GifCheck.h"
#include "bench/PillowPeer.h"
#include "platform/Bitmap.h"

namespace snapdeck {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 15;
// Keeps a result from being optimised away.
const void* volatile benchmarkSink = nullptr;

double Ms(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

// The capture at 24 bits, as the reduction leaves it, and its pixels as red, green, blue.
struct TCapture {
  std::unique_ptr<TBitmap> Bitmap;
  std::vector<std::uint8_t> RGB;
};

TCapture LoadCapture(const std::string& Bmp) {
  TCapture capture;
  capture.Bitmap = std::make_unique<TBitmap>();
  capture.Bitmap->LoadFromFile(Bmp);
  capture.Bitmap->SetPixelFormat(pf24bit);
  for (int y = 0; y < capture.Bitmap->Height(); ++y) {
    const auto row = capture.Bitmap->ConstScanLine(y);
    for (int x = 0; x < capture.Bitmap->Width(); ++x) {
      const std::uint8_t* p = row.data() + 3 * x;
      capture.RGB.insert(capture.RGB.end(), {p[2], p[1], p[0]});
    }
  }
  return capture;
}

// The colours of an 8-bit result's indices.
std::vector<std::uint8_t> ColorsOfIndices(const TBitmap& Reduced) {
  const TPalette palette = Reduced.Palette();
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(Reduced.Width()) * Reduced.Height() * 3);
  for (int y = 0; y < Reduced.Height(); ++y) {
    const auto row = Reduced.ConstScanLine(y);
    for (int x = 0; x < Reduced.Width(); ++x) {
      const TPaletteEntry& e = palette[row[static_cast<std::size_t>(x)]];
      rgb.insert(rgb.end(), {e.peRed, e.peGreen, e.peBlue});
    }
  }
  return rgb;
}

gdImagePtr ToGd(const TCapture& Capture) {
  const int w = Capture.Bitmap->Width(), h = Capture.Bitmap->Height();
  gdImagePtr im = gdImageCreateTrueColor(w, h);
  const std::uint8_t* p = Capture.RGB.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, p += 3) im->tpixels[y][x] = gdTrueColor(p[0], p[1], p[2]);
  return im;
}

std::vector<std::uint8_t> ColorsOfGd(gdImagePtr Im) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < gdImageSY(Im); ++y)
    for (int x = 0; x < gdImageSX(Im); ++x) {
      const int c = Im->pixels[y][x];
      rgb.insert(rgb.end(),
                 {static_cast<std::uint8_t>(Im->red[c]), static_cast<std::uint8_t>(Im->green[c]),
                  static_cast<std::uint8_t>(Im->blue[c])});
    }
  return rgb;
}

// In a fresh process: the resident memory one conversion adds at its peak over its source.
int MeasurePeak(const std::string& Bmp) {
  auto source = std::make_unique<TBitmap>();
  source->LoadFromFile(Bmp);
  source->SetPixelFormat(pf24bit);
  const long peak = bench::PeakKilobytesOf([&] {
    const auto result = ConvertToPaletted(*source, pmOctreeSystem, dkPlainNearest, 8, nullptr);
    benchmarkSink = result.get();
  });
  std::printf("%ld\n", peak);
  return 0;
}

void PrintLine(const std::string& Name, double Ours, const char* Peer, double PeerMs) {
  const double ratio = PeerMs / Ours;
  std::printf("%s: ours %.2f ms, %s %.2f ms, ratio %.2f%s\n", Name.c_str(), Ours, Peer, PeerMs,
              ratio, bench::GoalText("reduction", Peer, Name, ratio).c_str());
}

}  // namespace
}  // namespace snapdeck

int main(int argc, char** argv) {
  using namespace snapdeck;
  namespace fs = std::filesystem;
  if (argc >= 3 && std::string(argv[1]) == "--peak") return MeasurePeak(argv[2]);
  const char* fromEnv = std::getenv("SNAPDECK_CORPUS");
  const fs::path corpus = argc > 1             ? fs::path(argv[1])
                          : fromEnv != nullptr ? fs::path(fromEnv)
                                               : fs::path(SNAPDECK_CORPUS_DIR);
  if (!fs::exists(corpus / "to_ppm_bmp.sh")) {
    std::fprintf(stderr, "bench_reduction: no corpus in %s; skipped\n", corpus.string().c_str());
    return 0;
  }
  bench::TCorpus images(corpus.string());
  bench::TPillowPeer pillow(SNAPDECK_BENCH_DIR "/pillow_peer.py");
  if (!pillow.Ok()) std::printf("(Pillow did not start: no Pillow lines)\n");
  for (const bench::TCorpusImage& image : images.Images) {
    const TCapture capture = LoadCapture(image.Bmp);
    const bool withPillow = pillow.Ok() && pillow.Ask("load img " + image.Ppm) == "ok";
    gdImagePtr source = ToGd(capture);
    std::vector<double> ours, gd, py;
    std::unique_ptr<TBitmap> reduced;
    gdImagePtr gdReduced = nullptr;
    for (int run = 0; run < kRuns; ++run) {
      reduced.reset();
      auto start = Clock::now();
      reduced = ConvertToPaletted(*capture.Bitmap, pmOctreeSystem, dkPlainNearest, 8, nullptr);
      ours.push_back(Ms(start));
      if (gdReduced != nullptr) gdImageDestroy(gdReduced);
      gdReduced = gdImageClone(source);
      start = Clock::now();
      gdImageTrueColorToPalette(gdReduced, 0, 256);
      gd.push_back(Ms(start));
      if (withPillow) py.push_back(pillow.Time("quantize img"));
    }
    const double oursMs = Median(ours);
    PrintLine(image.Name, oursMs, "libgd", Median(gd));
    if (withPillow) PrintLine(image.Name, oursMs, "pillow", Median(py));
    std::printf("  decoded: ours %.2f dB, libgd %.2f dB",
                bench::Psnr(capture.RGB, ColorsOfIndices(*reduced)),
                bench::Psnr(capture.RGB, ColorsOfGd(gdReduced)));
    if (withPillow) std::printf(", pillow %s dB", pillow.Ask("psnr img").c_str());
    std::printf("\n");
    gdImageDestroy(gdReduced);
    gdImageDestroy(source);
    const std::string peak =
        bench::RunAndRead("'" + std::string(argv[0]) + "' --peak '" + image.Bmp + "'");
    const double peakMiB = std::strtod(peak.c_str(), nullptr) / 1024.0;
    const double sourceMiB =
        double(capture.Bitmap->RowStride()) * capture.Bitmap->Height() / 1048576.0;
    std::printf(
        "  memory of the conversion %.2f MiB over its 24-bit source of %.2f MiB (%.0f%%), "
        "pixel buffers included\n",
        peakMiB, sourceMiB, 100.0 * peakMiB / sourceMiB);
    std::fflush(stdout);
  }
  return 0;
}
