// Whole command-line captures as a user pays for them: `snapdeck` against scrot and maim (and
// ImageMagick's import for GIF, which neither of them writes), each a whole process from exec
// to exit, on an Xvfb of its own showing a corpus screen (p3 at 1920x1080, p6 at 3840x2160);
// and on a headless sway showing p3 as its background, against grim (the desktop and a 1x1
// region). The programs run in turn, each run writing a new file, pinned to three processors
// (and the full-screen PNG also to one); the median wall time of each is compared. Each
// program's last output is decoded with ImageMagick and compared with an independent grab of
// the screen (xwd; on sway the picture shown, which grim gives back): PNGs must give it back
// exactly, JPEGs and GIFs give their PSNR.
//
// Usage: bench_command [CORPUS_DIR] [RUNS] [x11|wayland]   (SNAPDECK_CORPUS also names the
// corpus folder; SNAPDECK_BENCH_CPUS=8,9 pins to those processors instead of 0,1,2, the
// one-core case to the first; SNAPDECK_BENCH_BASELINE names another build's snapdeck, which the
// sway cases time as "baseline" beside ours)

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/harness/SwayServer.h"
#include "tests/harness/XServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct TProgram {
  std::string Name;
  // The arguments before the file name; empty: this program cannot do the case.
  std::vector<std::string> Args;
};

struct TCase {
  std::string Name;
  std::string Extension;
  std::vector<TProgram> Programs;  // ours first
  std::vector<int> Processors;     // the processors the runs are pinned to
  // The least ratio (peer's time over ours) wanted against each named peer.
  std::map<std::string, double> Goals;
  bool NoLargerThanScrot = false;  // the file must be no larger than scrot's
};

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs Args (with File last) pinned to Processors and gives the wall time in milliseconds, or
// nullopt when it did not exit with 0.
std::optional<double> TimeRun(const std::vector<std::string>& args, const std::string& file,
                              const std::vector<int>& processors) {
  std::vector<std::string> words = args;
  words.push_back(file);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : processors) CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof set, &set);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return std::nullopt;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return ms;
}

std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  ::pclose(pipe);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string Quote(const std::string& text) {
  return "'" + text + "'";
}

// How File compares with the reference grab: "identical", "differs" (for lossless files), or
// the PSNR ImageMagick gives.
std::string Compare(const std::string& file, const std::string& reference, bool lossless,
                    const std::string& crop) {
  const std::string ref = crop.empty() ? Quote(reference) : Quote(reference) + " -crop " + crop;
  if (lossless) {
    const std::string differing =
        Output("compare -metric AE " + Quote(file) + " \\( " + ref + " +repage \\) null: 2>&1");
    return differing == "0" ? "identical" : "differs (" + differing + " pixels)";
  }
  return Output("compare -metric PSNR " + Quote(file) + " \\( " + ref + " +repage \\) null: 2>&1") +
         " dB";
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
  return values[values.size() / 2];
}

void RunCase(const TCase& c, const std::string& scratch, const std::string& reference, int runs,
             const std::string& crop) {
  std::vector<std::vector<double>> times(c.Programs.size());
  std::vector<std::string> last(c.Programs.size());
  int file = 0;
  auto name = [&](std::size_t program) {
    return scratch + "/" + c.Programs[program].Name + std::to_string(file++) + "." + c.Extension;
  };
  // One warm-up round, then the programs in turn.
  for (int round = -1; round < runs; ++round) {
    for (std::size_t p = 0; p < c.Programs.size(); ++p) {
      if (c.Programs[p].Args.empty()) continue;
      const std::string out = name(p);
      const std::optional<double> ms = TimeRun(c.Programs[p].Args, out, c.Processors);
      if (!ms) {
        std::printf("%s: %s failed\n", c.Name.c_str(), c.Programs[p].Name.c_str());
        return;
      }
      if (round >= 0) times[p].push_back(*ms);
      if (!last[p].empty()) fs::remove(last[p]);
      last[p] = out;
    }
  }
  const double ours = Median(times[0]);
  const bool lossless = c.Extension == "png";
  std::printf("%s: ours %.1f ms (%s, %ju bytes)\n", c.Name.c_str(), ours,
              Compare(last[0], reference, lossless, crop).c_str(), fs::file_size(last[0]));
  for (std::size_t p = 1; p < c.Programs.size(); ++p) {
    if (c.Programs[p].Args.empty()) continue;
    const double peer = Median(times[p]);
    const double ratio = peer / ours;
    std::printf("%s: ours %.1f ms, %s %.1f ms, ratio %.2f", c.Name.c_str(), ours,
                c.Programs[p].Name.c_str(), peer, ratio);
    const auto goal = c.Goals.find(c.Programs[p].Name);
    if (goal != c.Goals.end())
      std::printf(", goal %.2f %s", goal->second, ratio >= goal->second ? "met" : "missed");
    std::printf(" (%s: %s, %ju bytes)\n", c.Programs[p].Name.c_str(),
                Compare(last[p], reference, lossless, crop).c_str(), fs::file_size(last[p]));
    if (c.NoLargerThanScrot && c.Programs[p].Name == "scrot") {
      const bool smaller = fs::file_size(last[0]) <= fs::file_size(last[p]);
      std::printf("%s file: ours %ju bytes, scrot %ju bytes, goal no larger %s\n", c.Name.c_str(),
                  fs::file_size(last[0]), fs::file_size(last[p]), smaller ? "met" : "missed");
    }
  }
  std::fflush(stdout);
  for (const std::string& out : last)
    if (!out.empty()) fs::remove(out);
}

// The processors the runs are pinned to: SNAPDECK_BENCH_CPUS (a list such as 8,9), else 0, 1, 2.
std::vector<int> Processors() {
  std::vector<int> cpus;
  const char* list = std::getenv("SNAPDECK_BENCH_CPUS");
  for (const char* at = list; at != nullptr && *at != '\0';) {
    char* end = nullptr;
    const long cpu = std::strtol(at, &end, 10);
    if (end == at || cpu < 0 || cpu >= CPU_SETSIZE)
      throw std::runtime_error("SNAPDECK_BENCH_CPUS is no list of processors");
    cpus.push_back(int(cpu));
    at = *end == ',' ? end + 1 : end;
  }
  return cpus.empty() ? std::vector<int>{0, 1, 2} : cpus;
}

void BenchScreen(int width, int height, const std::string& picture, int runs) {
  snapdeck::test::XServer server({.Width = width, .Height = height, .WindowManager = false});
  const std::string scratch =
      (fs::temp_directory_path() / ("snapdeck-bench-command-" + std::to_string(::getpid())))
          .string();
  fs::create_directories(scratch);
  // The corpus screen as the root window's background, and the independent grab of it.
  // (display exits with 1 after it has set the background.)
  server.Run({"display", "-window", "root", picture}, false);
  const std::string reference = scratch + "/reference.png";
  server.Run({"sh", "-c", "xwd -root -silent | convert xwd:- " + Quote(reference)});
  if (Compare(reference, picture, true, "") != "identical")
    throw std::runtime_error("the screen does not show " + picture);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string ours = SNAPDECK_PROGRAM;
  const bool scrot = OnPath("scrot");
  const bool maim = OnPath("maim");
  const bool import = OnPath("import");
  auto peer = [](bool present, std::vector<std::string> args) {
    return present ? args : std::vector<std::string>{};
  };
  const std::vector<int> three = Processors();
  const std::vector<int> one = {three.front()};
  const std::string cores = ", " + std::to_string(three.size()) + " cores";
  const bool hd = width == 1920;
  std::vector<TCase> cases;
  if (hd) {
    cases.push_back({"region 1x1 png" + cores,
                     "png",
                     {{"ours", {ours, "region", "0,0,1x1"}},
                      {"scrot", peer(scrot, {"scrot", "-a", "0,0,1,1"})},
                      {"maim", peer(maim, {"maim", "-u", "-g", "1x1+0+0"})}},
                     three,
                     // At most 1.2 times scrot's time.
                     {{"scrot", 1 / 1.2}}});
  }
  cases.push_back({"desktop " + size + " png" + cores,
                   "png",
                   {{"ours", {ours, "desktop"}},
                    {"scrot", peer(scrot, {"scrot"})},
                    {"maim", peer(maim, {"maim", "-u"})}},
                   three,
                   {{"scrot", hd ? 2.0 : 2.5}},
                   true});
  if (hd) {
    cases.push_back({"desktop " + size + " png, 1 core",
                     "png",
                     {{"ours", {ours, "desktop"}},
                      {"scrot", peer(scrot, {"scrot"})},
                      {"maim", peer(maim, {"maim", "-u"})}},
                     one,
                     {{"scrot", 1.0}},
                     true});
  }
  cases.push_back({"desktop " + size + " jpg" + cores,
                   "jpg",
                   {{"ours", {ours, "desktop"}},
                    {"scrot", peer(scrot, {"scrot", "-q", "90"})},
                    {"maim", peer(maim, {"maim", "-u", "-m", "9"})}},
                   three,
                   hd ? std::map<std::string, double>{{"scrot", 1.2}, {"maim", 1.2}}
                      : std::map<std::string, double>{}});
  cases.push_back({"desktop " + size + " gif" + cores,
                   "gif",
                   {{"ours", {ours, "desktop"}},
                    {"import", peer(import, {"import", "-silent", "-window", "root"})}},
                   three,
                   {}});
  for (const TCase& c : cases)
    RunCase(c, scratch, reference, runs, c.Name.rfind("region 1x1", 0) == 0 ? "1x1+0+0" : "");
  fs::remove_all(scratch);
}

// The full-screen captures on a headless sway whose background is the picture (of the output's
// size): ours against grim, and SNAPDECK_BENCH_BASELINE's program where it is set.
void BenchSwayScreen(int width, int height, const std::string& picture, int runs) {
  if (const std::string missing = snapdeck::test::SwayServer::MissingReason({"grim"});
      !missing.empty()) {
    std::printf("command on sway: skipped, %s\n", missing.c_str());
    return;
  }
  snapdeck::test::SwayServer sway({.Width = width, .Height = height, .Background = picture});
  const std::string scratch =
      (fs::temp_directory_path() / ("snapdeck-bench-sway-" + std::to_string(::getpid()))).string();
  fs::create_directories(scratch);
  // The screen shows the picture once swaybg has drawn it.
  const std::string shown = scratch + "/shown.png";
  bool drawn = false;
  for (int i = 0; i < 600 && !drawn; ++i) {
    sway.Run({"grim", shown}, false);
    drawn = Compare(shown, picture, true, "") == "identical";
    if (!drawn) ::usleep(50000);
  }
  if (!drawn) throw std::runtime_error("sway does not show " + picture);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const char* baseline = std::getenv("SNAPDECK_BENCH_BASELINE");
  // Ours and the baseline with the capture's words (the desktop unless given), grim with its
  // own.
  const auto programs = [&](std::vector<std::string> grim,
                            std::vector<std::string> capture = {"desktop"}) {
    const auto with = [&](const char* program) {
      std::vector<std::string> args = {program};
      args.insert(args.end(), capture.begin(), capture.end());
      return args;
    };
    std::vector<TProgram> list = {{"ours", with(SNAPDECK_PROGRAM)}, {"grim", grim}};
    if (baseline != nullptr && *baseline != '\0') list.push_back({"baseline", with(baseline)});
    return list;
  };
  const std::vector<int> cpus = Processors();
  const std::string count = std::to_string(cpus.size());
  // Debian's grim is built without JPEG: the JPEG case then times ours (and the baseline) alone.
  const bool grimJpeg =
      sway.Run({"grim", "-t", "jpeg", scratch + "/probe.jpg"}, false).ExitCode == 0;
  const std::vector<TCase> cases = {
      {"sway desktop " + size + " png, " + count + " cores", "png", programs({"grim"}), cpus, {}},
      {"sway desktop " + size + " png, 1 core", "png", programs({"grim"}), {cpus.front()}, {}},
      {"sway desktop " + size + " jpg, " + count + " cores",
       "jpg",
       programs(grimJpeg ? std::vector<std::string>{"grim", "-t", "jpeg", "-q", "90"}
                         : std::vector<std::string>{}),
       cpus,
       {}}};
  for (const TCase& c : cases) RunCase(c, scratch, picture, runs, "");
  RunCase({"sway region 1x1 png, " + count + " cores",
           "png",
           programs({"grim", "-g", "0,0 1x1"}, {"region", "0,0,1x1"}),
           cpus,
           {}},
          scratch, picture, runs, "1x1+0+0");
  fs::remove_all(scratch);
}

}  // namespace

int main(int argc, char** argv) {
  const char* corpusVariable = std::getenv("SNAPDECK_CORPUS");
  const std::string corpus = argc > 1                    ? argv[1]
                             : corpusVariable != nullptr ? corpusVariable
                                                         : SNAPDECK_CORPUS_DIR;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const std::string which = argc > 3 ? argv[3] : "all";
  try {
    const std::string missing = snapdeck::test::XServer::MissingReason();
    if (which != "wayland" && !missing.empty())
      std::printf("command: skipped, %s\n", missing.c_str());
    if (which != "wayland" && missing.empty()) {
      BenchScreen(1920, 1080, corpus + "/p3_overlapping_windows_1920x1080.png", runs);
      BenchScreen(3840, 2160, corpus + "/p6_desktop_3840x2160.png", runs);
    }
    if (which != "x11")
      BenchSwayScreen(1920, 1080, corpus + "/p3_overlapping_windows_1920x1080.png", runs);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_command: %s\n", e.what());
    return 1;
  }
  return 0;
}
