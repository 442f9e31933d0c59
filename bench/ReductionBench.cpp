// Reduction of 24-bit captures to 256 colours: ConvertToPaletted with the save path's settings
// against libgd's gdImageTrueColorToPalette(im, 0, 256), both in-process on the same pixels.
// Usage: snapdeck_reduction_bench [benchmark flags] FILE.bmp...
// Besides the timings it prints, per file, the peak memory that the conversion allocates on top
// of its 24-bit source ("memory NAME: ..." lines on stderr).

#include <benchmark/benchmark.h>
#include <gd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gif/ColorReduction.h"
#include "platform/Bitmap.h"

// Every allocation of the process is counted, so that the peak of a conversion can be read.
namespace {
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* CountedAlloc(std::size_t size) {
  void* p = std::malloc(size + 16);
  if (p == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = size;
  const std::size_t now = liveBytes += size;
  std::size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(p) + 16;
}

void CountedFree(void* p) {
  if (p == nullptr) return;
  void* base = static_cast<char*>(p) - 16;
  liveBytes -= *static_cast<std::size_t*>(base);
  std::free(base);
}
}  // namespace

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }

namespace snapdeck {
namespace {

struct Capture {
  std::string name;
  std::unique_ptr<TBitmap> bitmap;  // 24 bits per pixel.
};

std::vector<Capture>& Captures() {
  static std::vector<Capture> captures;
  return captures;
}

void BM_Ours(benchmark::State& state, const Capture* capture) {
  for (auto _ : state) {
    auto result = ConvertToPaletted(*capture->bitmap, pmOctreeSystem, dkPlainNearest, 8, nullptr);
    benchmark::DoNotOptimize(result.get());
  }
}

gdImagePtr ToGd(const TBitmap& bitmap) {
  gdImagePtr im = gdImageCreateTrueColor(bitmap.Width(), bitmap.Height());
  for (int y = 0; y < bitmap.Height(); ++y) {
    const auto row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      im->tpixels[y][x] = gdTrueColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
  }
  return im;
}

void BM_Libgd(benchmark::State& state, const Capture* capture) {
  gdImagePtr source = ToGd(*capture->bitmap);
  for (auto _ : state) {
    state.PauseTiming();
    gdImagePtr im = gdImageClone(source);
    state.ResumeTiming();
    gdImageTrueColorToPalette(im, 0, 256);
    state.PauseTiming();
    gdImageDestroy(im);
    state.ResumeTiming();
  }
  gdImageDestroy(source);
}

void ReportMemory(const Capture& capture) {
  const std::size_t source = capture.bitmap->RowStride() * std::size_t(capture.bitmap->Height());
  const std::size_t before = liveBytes.load();
  peakBytes = before;
  {
    auto result = ConvertToPaletted(*capture.bitmap, pmOctreeSystem, dkPlainNearest, 8, nullptr);
    benchmark::DoNotOptimize(result.get());
  }
  const std::size_t peak = peakBytes.load() - before;
  std::fprintf(stderr, "memory %s: peak %.2f MiB over the 24-bit source of %.2f MiB (%.0f%%)\n",
               capture.name.c_str(), peak / 1048576.0, source / 1048576.0, 100.0 * peak / source);
}

}  // namespace
}  // namespace snapdeck

int main(int argc, char** argv) {
  using namespace snapdeck;
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    Capture capture;
    capture.name = std::filesystem::path(argv[i]).stem().string();
    capture.bitmap = std::make_unique<TBitmap>();
    capture.bitmap->LoadFromFile(argv[i]);
    capture.bitmap->SetPixelFormat(pf24bit);
    Captures().push_back(std::move(capture));
  }
  if (Captures().empty()) {
    std::fprintf(stderr, "usage: %s [benchmark flags] FILE.bmp...\n", argv[0]);
    return 2;
  }
  for (const Capture& capture : Captures()) {
    benchmark::RegisterBenchmark((capture.name + "/ours").c_str(), BM_Ours, &capture)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((capture.name + "/libgd").c_str(), BM_Libgd, &capture)
        ->Unit(benchmark::kMillisecond);
  }
  for (const Capture& capture : Captures()) ReportMemory(capture);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
