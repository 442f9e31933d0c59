// Starting and ending the programs of the desktop tests.

#include "tests/harness/Process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace snapdeck::testing {

bool OnPath(const std::string& Program) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + Program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string Joined(const std::vector<std::string>& Args) {
  std::string text;
  for (const auto& arg : Args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

pid_t Spawn(const std::vector<std::string>& Args, int OutFd, int KeepFd, int ErrFd,
            const std::vector<std::string>& Environment) {
  std::vector<char*> argv;
  for (const auto& arg : Args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : Environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  // A pid of -1 must never reach waitpid (which would reap any child) or kill (every process).
  if (pid < 0) throw std::runtime_error("fork for " + Joined(Args) + ": " + std::strerror(errno));
  if (pid != 0) return pid;
  // In the child: only async-signal-safe calls until exec.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
  // A process group of its own: a signal to the test's group (a terminal's hang-up, a kill of
  // a whole group) does not reach it. An Xvfb that gets SIGHUP resets and closes every client.
  // Not a session: Xorg as a session leader without a terminal takes the console it opens as
  // its terminal and then misses clicks.
  ::setpgid(0, 0);
  const int null = ::open("/dev/null", O_RDONLY);
  if (null >= 0) ::dup2(null, 0);
  if (OutFd >= 0) ::dup2(OutFd, 1);
  if (ErrFd >= 0) ::dup2(ErrFd, 2);
  for (int fd = 3; fd < 256; ++fd)
    if (fd != KeepFd) ::close(fd);
  if (Environment.empty())
    ::execvp(argv[0], argv.data());
  else
    ::execvpe(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

void Terminate(pid_t Pid) {
  if (Pid <= 0) return;
  ::kill(Pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(Pid, nullptr, WNOHANG) == Pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(Pid, SIGKILL);
  ::waitpid(Pid, nullptr, 0);
}

}  // namespace snapdeck::testing
