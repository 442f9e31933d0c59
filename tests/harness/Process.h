#pragma once
// The processes of the desktop test harnesses: the programs they look for, start, and end.
// No GoogleTest in here.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace snapdeck::test {

// Whether Program is an executable file in a folder of PATH.
bool OnPath(const std::string& Program);

// The words joined with single spaces, for messages.
std::string Joined(const std::vector<std::string>& Args);

// Forks and runs Args with standard output on OutFd and standard error on ErrFd (-1:
// inherited) and standard input from /dev/null; KeepFd stays open in the child, every other
// descriptor is closed. Environment (when not empty) replaces the test's. The child runs in a
// process group of its own and gets SIGTERM when the thread that forked it ends, however it
// ends. Throws std::runtime_error when the fork fails.
pid_t Spawn(const std::vector<std::string>& Args, int OutFd, int KeepFd = -1, int ErrFd = -1,
            const std::vector<std::string>& Environment = {});

// Ends Pid, a child not yet reaped: SIGTERM, then SIGKILL if it is still there after two
// seconds; reaps it and says how it ended (nothing for a Pid of 0 or less).
std::string Terminate(pid_t Pid);

// How a child ended, from waitid's report: "exited N" or "killed by signal N (name)".
std::string HowEnded(const siginfo_t& Info);

struct CommandResult {
  int ExitCode = -1;   // the exit status, or 128 + the signal that ended the program
  std::string Output;  // standard output
};

// Runs Args to its end, as Spawn does with standard error on ErrFd, and collects its standard
// output. A program still running after Timeout (one that waits for a person, as xwininfo
// without a window does) is killed and raises std::runtime_error, so it cannot hold the test.
CommandResult Collect(const std::vector<std::string>& Args, int ErrFd = -1,
                      std::chrono::seconds Timeout = std::chrono::seconds(60));

// Variables of the test's own environment set for a while (for the programs it starts), each
// put back as it was by Restore, which the destructor calls.
class EnvironmentOverride {
 public:
  EnvironmentOverride() = default;
  ~EnvironmentOverride() { Restore(); }
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

  // Sets Name to Value, or removes it where Value is nullptr.
  void Set(const std::string& Name, const char* Value);
  void Restore();

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Everything in the file Fd, read from its start without moving its offset (a log that a
// server and its clients write into).
std::string ReadFromStart(int Fd);

// Calls Run until it gives exit code 0 or TimeoutMs have passed, 20 ms apart: a wait for a
// condition that a command checks. Returns the last result.
CommandResult WaitForSuccess(const std::function<CommandResult()>& Run, int TimeoutMs);

}  // namespace snapdeck::test
