// The whole snapdeck-convert process against the whole cjpeg process on the same PPM file:
// start, read, compress, write and exit, timed from outside. Both write to a new name each
// time (the files of the run before are removed untimed), as a save of a new capture does;
// a last line per image has ours replace an existing file, which syncs it. The two output files
// are compared once. Goal: ours at most 1.2 times cjpeg's time (ratio 0.83) to a new name.
//
// Usage: bench_convert [CORPUS_FOLDER]

#include <spawn.h>
#include <sys/wait.h>

#include "bench/BenchCorpus.h"

extern char** environ;

namespace {

// Each process runs for some tens of milliseconds, so a median of many is cheap and steadier
// on a busy machine.
constexpr int kRuns = 15;

void RunProcess(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench: %s failed\n", argv[0]);
    std::exit(1);
  }
}

bool SameBytes(const std::string& a, const std::string& b) {
  const std::string command = "cmp -s '" + a + "' '" + b + "'";
  return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const snapdeck::bench::TCorpus corpus(argc > 1 ? argv[1] : SNAPDECK_CORPUS_DIR);
  const std::string ours = corpus.Scratch("ours.jpg");
  const std::string peer = corpus.Scratch("peer.jpg");
  const auto removeBoth = [&] {
    std::remove(ours.c_str());
    std::remove(peer.c_str());
  };
  for (const auto& entry : corpus.Images) {
    auto runOurs = [&] { RunProcess({SNAPDECK_CONVERT, entry.Ppm, ours}); };
    auto runPeer = [&] {
      RunProcess(
          {"cjpeg", "-quality", "90", "-dct", "float", "-baseline", "-outfile", peer, entry.Ppm});
    };
    runOurs();
    runPeer();
    if (!SameBytes(ours, peer)) {
      std::fprintf(stderr, "%s: the two files differ\n", entry.Name.c_str());
      return 1;
    }
    const std::string name =
        snapdeck::bench::ShortName(entry.Name) + " convert ppm to jpeg process";
    snapdeck::bench::PrintCase(name, snapdeck::bench::TimeBoth(kRuns, runOurs, runPeer, removeBoth),
                               "cjpeg", 1 / 1.2);
    snapdeck::bench::PrintCase(name + ", replacing a file",
                               snapdeck::bench::TimeBoth(kRuns, runOurs, runPeer), "cjpeg");
  }
  return 0;
}
