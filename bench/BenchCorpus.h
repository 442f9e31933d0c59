#pragma once
// The corpus images for the saving benchmarks: converted to PPM and BMP with the corpus's own
// to_ppm_bmp.sh into a temporary folder that is removed again at exit, and the timing helpers
// shared by the benchmarks of this folder.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace snapdeck::bench {

struct TCorpusImage {
  std::string Name;  // "p1_terminals_man_1920x1080"
  std::string Ppm;
  std::string Bmp;
};

class TCorpus {
 public:
  // Converts the corpus of Folder; exits with a message when that cannot be done.
  explicit TCorpus(const std::string& folder) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "snapdeck-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Die("cannot make a temporary folder");
    work_ = pattern;
    const std::string command = "sh '" + folder + "/to_ppm_bmp.sh' '" + work_ + "' >/dev/null";
    if (std::system(command.c_str()) != 0) Die("cannot convert the corpus in " + folder);
    for (const auto& entry : std::filesystem::directory_iterator(work_)) {
      if (entry.path().extension() != ".ppm") continue;
      const std::string stem = entry.path().stem().string();
      Images.push_back(
          {stem, entry.path().string(), (std::filesystem::path(work_) / (stem + ".bmp")).string()});
    }
    std::sort(Images.begin(), Images.end(),
              [](const auto& a, const auto& b) { return a.Name < b.Name; });
    if (Images.empty()) Die("no images in " + folder);
  }
  ~TCorpus() {
    std::error_code ignored;
    std::filesystem::remove_all(work_, ignored);
  }
  TCorpus(const TCorpus&) = delete;
  TCorpus& operator=(const TCorpus&) = delete;

  // A scratch folder on the same file system, removed with the corpus.
  std::string Scratch(const std::string& name) const {
    return (std::filesystem::path(work_) / name).string();
  }

  std::vector<TCorpusImage> Images;

 private:
  [[noreturn]] static void Die(const std::string& message) {
    std::fprintf(stderr, "bench: %s\n", message.c_str());
    std::exit(2);
  }
  std::string work_;
};

// The short name of a corpus image: "p1_terminals_man_1920x1080" gives "p1".
inline std::string ShortName(const std::string& name) {
  return name.substr(0, name.find('_'));
}

// The peers of the savers: Bytes written to Name plainly (open, write, close), or as durably
// as the safe file writing does it (a new file in the same folder, written, synced, renamed
// over Name, and the folder synced).
inline void PlainWrite(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
  ::close(fd);
}

inline void SyncedWrite(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string temp = name + ".peer-tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) ||
      ::fsync(fd) != 0)
    std::abort();
  ::close(fd);
  if (::rename(temp.c_str(), name.c_str()) != 0) std::abort();
  const int folder =
      ::open(std::filesystem::path(name).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || ::fsync(folder) != 0) std::abort();
  ::close(folder);
}

// The resident memory that Step adds at its peak, in KiB: the high-water mark is reset to the
// current size first, so that mapped pixel buffers count as much as the heap. Meant for a fresh
// process that holds little else.
inline long StatusKilobytes(const char* Field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(Field, 0) == 0)
      return std::strtol(line.c_str() + std::strlen(Field), nullptr, 10);
  }
  return -1;
}

inline long PeakKilobytesOf(const std::function<void()>& Step) {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKilobytes("VmRSS:");
  Step();
  return StatusKilobytes("VmHWM:") - before;
}

// The standard output of a shell command.
inline std::string RunAndRead(const std::string& Command) {
  std::string output;
  FILE* pipe = ::popen(Command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

// Median milliseconds of Runs calls of Ours and of Peer, called in turns so that both see the
// same state of the machine. Untimed, when given, runs before each call and is not counted
// (to remove the file of the call before, so that each save goes to a new name).
struct TTimes {
  double Ours = 0;
  double Peer = 0;
};

inline TTimes TimeBoth(int runs, const std::function<void()>& ours,
                       const std::function<void()>& peer,
                       const std::function<void()>& untimed = {}) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> a, b;
  auto time = [&untimed](const std::function<void()>& f) {
    if (untimed) untimed();
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  if (untimed) untimed();
  ours();  // warm up caches and the page cache
  if (untimed) untimed();
  peer();
  for (int i = 0; i < runs; ++i) {
    a.push_back(time(ours));
    b.push_back(time(peer));
  }
  auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {median(a), median(b)};
}

// One line of the case; with a Goal above 0 (the least ratio wanted) the line ends with the goal
// and whether this run met it.
inline void PrintCase(const std::string& name, const TTimes& t, const char* peer, double goal = 0) {
  const double ratio = t.Peer / t.Ours;
  std::printf("%s: ours %.2f ms, %s %.2f ms, ratio %.2f", name.c_str(), t.Ours, peer, t.Peer,
              ratio);
  if (goal > 0) std::printf(", goal %.2f %s", goal, ratio >= goal ? "met" : "missed");
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace snapdeck::bench
