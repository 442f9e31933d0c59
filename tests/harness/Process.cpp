// Starting and ending the programs of the desktop tests.

#include "tests/harness/Process.h"

#include <fcntl.h>
#include <poll.h>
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

namespace snapdeck::test {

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

std::string HowEnded(const siginfo_t& Info) {
  if (Info.si_code == CLD_EXITED) return "exited " + std::to_string(Info.si_status);
  return "killed by signal " + std::to_string(Info.si_status) + " (" + ::strsignal(Info.si_status) +
         ")";
}

std::string Terminate(pid_t Pid) {
  if (Pid <= 0) return {};
  ::kill(Pid, SIGTERM);
  siginfo_t info{};
  for (int i = 0; i < 200; ++i) {
    info = {};
    if (::waitid(P_PID, id_t(Pid), &info, WEXITED | WNOHANG) == 0 && info.si_pid == Pid)
      return HowEnded(info);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(Pid, SIGKILL);
  info = {};
  ::waitid(P_PID, id_t(Pid), &info, WEXITED);
  return HowEnded(info) + " after SIGTERM did not end it within 2 s";
}

CommandResult Collect(const std::vector<std::string>& Args, int ErrFd,
                      std::chrono::seconds Timeout) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  pid_t pid = -1;
  try {
    pid = Spawn(Args, out[1], -1, ErrFd);
  } catch (...) {
    ::close(out[0]);
    ::close(out[1]);
    throw;
  }
  ::close(out[1]);
  CommandResult result;
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  bool timedOut = false;
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd fd{out[0], POLLIN, 0};
    if (::poll(&fd, 1, int(left.count())) <= 0) continue;
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.Output.append(buffer, std::size_t(got));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (timedOut) {
    throw std::runtime_error(Joined(Args) + " did not end within " +
                             std::to_string(Timeout.count()) + " s");
  }
  return result;
}

CommandResult WaitForSuccess(const std::function<CommandResult()>& Run, int TimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  CommandResult result;
  do {
    result = Run();
    if (result.ExitCode == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return result;
}

void EnvironmentOverride::Set(const std::string& Name, const char* Value) {
  const char* old = std::getenv(Name.c_str());
  saved_.emplace_back(Name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
  if (Value != nullptr)
    ::setenv(Name.c_str(), Value, 1);
  else
    ::unsetenv(Name.c_str());
}

void EnvironmentOverride::Restore() {
  // Newest first, so that a name set twice ends as it was before the first.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
  saved_.clear();
}

std::string ReadFromStart(int Fd) {
  std::string text;
  if (Fd < 0) return text;
  char buffer[4096];
  ssize_t got = 0;
  for (off_t at = 0; (got = ::pread(Fd, buffer, sizeof buffer, at)) > 0; at += got)
    text.append(buffer, std::size_t(got));
  return text;
}

}  // namespace snapdeck::test
