// Reduction of the corpus captures to 256 colours: ConvertToPaletted with the save path's
// settings (octree framed by the static colours, no dithering) against libgd's
// gdImageTrueColorToPalette(im, 0, 256) and Pillow's quantize(256, method=FASTOCTREE,
// dither=NONE), each timed in-process on pixels already decoded.
// Usage: bench_reduction [benchmark flags] [CORPUS_DIR]; the corpus defaults to
// $SNAPDECK_CORPUS or the folder the build was configured with (../shared/corpus). Its PNGs are
// converted with its to_ppm_bmp.sh into a temporary folder that is removed at the end. Prints per
// capture one line per peer, "NAME: ours 1.23 ms, libgd 4.56 ms, ratio 3.71" (the median of 5
// repetitions; ratio = peer time / our time), then the peak memory that the conversion allocates on
// top of its 24-bit source.

#include <benchmark/benchmark.h>
#include <gd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "ColorReduction.h"
#include "bench/BenchGoals.h"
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

void* operator new(std::size_t size) {
  return CountedAlloc(size);
}
void* operator new[](std::size_t size) {
  return CountedAlloc(size);
}
void operator delete(void* p) noexcept {
  CountedFree(p);
}
void operator delete[](void* p) noexcept {
  CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
  CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  CountedFree(p);
}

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
  std::printf("%s: memory of the conversion %.2f MiB over its 24-bit source of %.2f MiB (%.0f%%)\n",
              capture.name.c_str(), peak / 1048576.0, source / 1048576.0, 100.0 * peak / source);
}

// Keeps the median of each benchmark's repetitions, in milliseconds.
class MedianReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median")
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> medians;
};

// Pillow's time per capture, measured inside Python: the median of 5 repetitions of the mean
// of 10 calls. Captures it cannot time are left out.
std::map<std::string, double> PillowTimes(const std::filesystem::path& folder) {
  const std::filesystem::path script = folder / "pillow_bench.py";
  std::ofstream(script) << R"(import glob, os, statistics, sys, time
from PIL import Image
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.ppm"))):
    im = Image.open(path).convert("RGB")
    im.load()
    run = lambda: im.quantize(256, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE)
    run()
    reps = []
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(10):
            run()
        reps.append((time.perf_counter() - start) / 10 * 1000)
    print(os.path.splitext(os.path.basename(path))[0], statistics.median(reps))
)";
  std::map<std::string, double> times;
  const std::string command = "/usr/bin/python3 " + script.string() + " " + folder.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return times;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    std::string name;
    double ms;
    if (in >> name >> ms) times[name] = ms;
  }
  ::pclose(pipe);
  return times;
}

}  // namespace
}  // namespace snapdeck

int main(int argc, char** argv) {
  using namespace snapdeck;
  namespace fs = std::filesystem;
  benchmark::Initialize(&argc, argv);
  const char* fromEnv = std::getenv("SNAPDECK_CORPUS");
  const fs::path corpus = argc > 1             ? fs::path(argv[1])
                          : fromEnv != nullptr ? fs::path(fromEnv)
                                               : fs::path(SNAPDECK_CORPUS_DIR);
  if (!fs::exists(corpus / "to_ppm_bmp.sh")) {
    std::fprintf(stderr, "bench_reduction: no corpus in %s; skipped\n", corpus.string().c_str());
    return 0;
  }
  std::string folderName = (fs::temp_directory_path() / "snapdeck-bench-XXXXXX").string();
  if (::mkdtemp(folderName.data()) == nullptr) {
    std::perror("bench_reduction: mkdtemp");
    return 1;
  }
  const fs::path folder(folderName);
  const std::string convert =
      "sh '" + (corpus / "to_ppm_bmp.sh").string() + "' '" + folderName + "' >/dev/null";
  if (std::system(convert.c_str()) != 0) {
    std::fprintf(stderr, "bench_reduction: converting the corpus failed\n");
    fs::remove_all(folder);
    return 1;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".bmp") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    Capture capture;
    capture.name = file.stem().string();
    capture.bitmap = std::make_unique<TBitmap>();
    capture.bitmap->LoadFromFile(file.string());
    capture.bitmap->SetPixelFormat(pf24bit);
    Captures().push_back(std::move(capture));
  }
  for (const Capture& capture : Captures()) {
    using Fn = void (*)(benchmark::State&, const Capture*);
    const std::pair<const char*, Fn> peers[] = {{"ours", BM_Ours}, {"libgd", BM_Libgd}};
    for (const auto& [peer, fn] : peers) {
      benchmark::RegisterBenchmark((capture.name + "/" + peer).c_str(), fn, &capture)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
    }
  }
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto pillow = PillowTimes(folder);
  for (const Capture& capture : Captures()) {
    const auto ours = reporter.medians.find(capture.name + "/ours");
    if (ours == reporter.medians.end()) continue;
    auto line = [&](const char* peer, double ms) {
      const double ratio = ms / ours->second;
      std::printf("%s: ours %.2f ms, %s %.2f ms, ratio %.2f%s\n", capture.name.c_str(),
                  ours->second, peer, ms, ratio,
                  bench::GoalText("reduction", peer, capture.name, ratio).c_str());
    };
    const auto gd = reporter.medians.find(capture.name + "/libgd");
    if (gd != reporter.medians.end()) line("libgd", gd->second);
    const auto py = pillow.find(capture.name);
    if (py != pillow.end()) line("pillow", py->second);
  }
  for (const Capture& capture : Captures()) ReportMemory(capture);
  Captures().clear();
  fs::remove_all(folder);
  return 0;
}
