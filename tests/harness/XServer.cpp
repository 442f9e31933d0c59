// Starts and stops Xvfb and openbox for a test, and runs the X clients that tests drive
// (xdotool, xwininfo, xterm) against that display.

#include "tests/harness/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tests/harness/Process.h"

namespace snapdeck::testing {

namespace {

constexpr const char* kXvfb = "Xvfb";
constexpr std::chrono::seconds kCommandTimeout{60};

}  // namespace

std::string XServer::MissingXorgReason() {
  if (!OnPath("Xorg")) return "Xorg is not installed (package xserver-xorg-core)";
  if (::access("/usr/lib/xorg/modules/drivers/dummy_drv.so", R_OK) != 0)
    return "the dummy video driver of Xorg is not installed (package xserver-xorg-video-dummy)";
  // A server started by a user other than root may read its configuration only from the
  // system's folders, not from the test's own file.
  if (::geteuid() != 0) return "Xorg with a configuration of the test's own needs root";
  return {};
}

std::string XServer::MissingReason() {
  if (OnPath(kXvfb)) return {};
  return "Xvfb is not installed (package xvfb): the tests that need a real X server are skipped";
}

XServer::XServer(const XServerOptions& Options) : options_(Options) {
  if (const char* display = std::getenv("DISPLAY")) {
    hadDisplay_ = true;
    previousDisplay_ = display;
  }
  if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    hadBus_ = true;
    previousBus_ = bus;
  }
  StartServer();
  ::setenv("DISPLAY", display_.c_str(), 1);
  // The programs of a test reach no session bus unless the test gives them one of its own
  // (dbus-run-session): never the desktop's that the tests run on.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  try {
    if (options_.TwoMonitors) ArrangeMonitors();
    if (options_.WindowManager) StartWindowManager();
  } catch (...) {
    StopAll();
    throw;
  }
}

XServer::~XServer() {
  StopAll();
}

std::string XServer::Log() const {
  std::string text;
  if (log_ == nullptr) return text;
  std::fflush(log_);
  char buffer[4096];
  ssize_t got = 0;
  for (off_t at = 0; (got = ::pread(::fileno(log_), buffer, sizeof buffer, at)) > 0; at += got)
    text.append(buffer, std::size_t(got));
  return text;
}

void XServer::StopAll() {
  for (auto it = clients_.rbegin(); it != clients_.rend(); ++it) Terminate(*it);
  clients_.clear();
  Terminate(server_);
  server_ = -1;
  if (!xorgDir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(xorgDir_, ignored);
    xorgDir_.clear();
  }
  if (log_ != nullptr) std::fclose(log_);
  log_ = nullptr;
  if (hadDisplay_) {
    ::setenv("DISPLAY", previousDisplay_.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
  if (hadBus_) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", previousBus_.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

void XServer::StartServer() {
  int ready[2];
  if (::pipe(ready) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  const std::string screen = std::to_string(options_.Width) + "x" +
                             std::to_string(options_.Height) + "x" + std::to_string(options_.Depth);
  std::vector<std::string> args = {kXvfb,       "-displayfd", std::to_string(ready[1]),
                                   "-screen",   "0",          screen,
                                   "-nolisten", "tcp",        "-noreset"};
  if (options_.TwoMonitors) {
    args = XorgArguments();
    args.insert(args.end(), {"-displayfd", std::to_string(ready[1])});
  } else if (options_.BlackPixel >= 0) {
    args.insert(args.end(),
                {"-blackpixel", std::to_string(options_.BlackPixel), "-whitepixel", "0"});
  }
  if (!options_.SharedMemory && !options_.TwoMonitors) {
    args.push_back("-extension");
    args.push_back("MIT-SHM");
  }
  // The server's and the window manager's chatter goes to a log that a failure shows.
  // Neither holds the test's own output open, so a server that somehow outlived the test
  // could not keep ctest waiting.
  log_ = std::tmpfile();
  const int log = log_ != nullptr ? ::fileno(log_) : -1;
  server_ = Spawn(args, log, ready[1], log);
  ::close(ready[1]);

  // Xvfb writes its display number to the pipe once it accepts clients.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fd{ready[0], POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) continue;
    char buffer[16];
    const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, std::size_t(got));
    if (number.find('\n') != std::string::npos) break;
  }
  ::close(ready[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) {
    Terminate(server_);
    server_ = -1;
    throw std::runtime_error(args.front() + " did not start: " + Joined(args) + "\n" + Log());
  }
  display_ = ":" + number;
}

std::vector<std::string> XServer::XorgArguments() {
  std::string pattern = (std::filesystem::temp_directory_path() / "snapdeck-xorg-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a folder from " + pattern);
  xorgDir_ = pattern;
  const std::string config = xorgDir_ + "/xorg.conf";
  // No input devices (the tests type and click through XTEST), no virtual terminal switches.
  std::FILE* file = std::fopen(config.c_str(), "w");
  if (file == nullptr) throw std::runtime_error("cannot write " + config);
  std::fputs(
      "Section \"ServerFlags\"\n"
      "  Option \"AutoAddDevices\" \"false\"\n"
      "  Option \"AutoEnableDevices\" \"false\"\n"
      "  Option \"DontVTSwitch\" \"true\"\n"
      "EndSection\n"
      "Section \"Device\"\n"
      "  Identifier \"dummy\"\n"
      "  Driver \"dummy\"\n"
      "  VideoRam 256000\n"
      "EndSection\n"
      "Section \"Screen\"\n"
      "  Identifier \"screen\"\n"
      "  Device \"dummy\"\n"
      "  DefaultDepth 24\n"
      "EndSection\n",
      file);
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + config);
  return {"Xorg", "-config",   config,        "-noreset", "-nolisten",
          "tcp",  "-sharevts", "-novtswitch", "-logfile", xorgDir_ + "/Xorg.log"};
}

void XServer::ArrangeMonitors() {
  // The dummy driver's outputs know neither mode: both are added, then placed.
  Run({"xrandr", "--newmode", "1920x1080_60", "173.00", "1920", "2048", "2248", "2576", "1080",
       "1083", "1088", "1120", "-hsync", "+vsync"});
  Run({"xrandr", "--newmode", "1280x1024_60", "108.00", "1280", "1328", "1440", "1688", "1024",
       "1025", "1028", "1066", "+hsync", "+vsync"});
  Run({"xrandr", "--addmode", "DUMMY0", "1920x1080_60"});
  Run({"xrandr", "--addmode", "DUMMY1", "1280x1024_60"});
  Run({"xrandr", "--output", "DUMMY0", "--mode", "1920x1080_60", "--pos", "0x0", "--output",
       "DUMMY1", "--mode", "1280x1024_60", "--pos", "1920x0", "--primary"});
  const std::string monitors = Run({"xrandr", "--listmonitors"}).Output;
  if (monitors.find("Monitors: 2") == std::string::npos)
    throw std::runtime_error("Xorg did not take the two monitors:\n" + monitors);
}

void XServer::StartWindowManager() {
  const int log = log_ != nullptr ? ::fileno(log_) : -1;
  clients_.push_back(Spawn({"openbox", "--sm-disable"}, log, -1, log));
  const auto check =
      WaitFor({"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"});
  if (check.ExitCode != 0)
    throw std::runtime_error("openbox did not start on " + display_ + "\n" + Log());
}

CommandResult XServer::Run(const std::vector<std::string>& Args, bool Check) const {
  // A server that ended under the test leaves its display number to the next server started,
  // and the commands would then drive that one: say so at once. The server is not reaped
  // here, so its pid stays its own until the destructor ends it.
  siginfo_t ended{};
  if (server_ > 0 && ::waitid(P_PID, id_t(server_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      ended.si_pid == server_) {
    throw std::runtime_error(
        "Xvfb on " + display_ + " ended (" + (ended.si_code == CLD_EXITED ? "status " : "signal ") +
        std::to_string(ended.si_status) + ") before " + Joined(Args) + "\n" + Log());
  }
  CommandResult result;
  int out[2];
  if (::pipe(out) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  const pid_t pid = Spawn(Args, out[1]);
  ::close(out[1]);
  // A program that waits for a person (xwininfo without a window picks one by a click) would
  // hold the test forever: it is ended after kCommandTimeout.
  const auto deadline = std::chrono::steady_clock::now() + kCommandTimeout;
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
                             std::to_string(kCommandTimeout.count()) + " s");
  }
  if (Check && result.ExitCode != 0)
    throw std::runtime_error(Joined(Args) + " exited with " + std::to_string(result.ExitCode) +
                             ": " + result.Output);
  return result;
}

CommandResult XServer::WaitFor(const std::vector<std::string>& Args, int TimeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  CommandResult result;
  do {
    result = Run(Args, false);
    if (result.ExitCode == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return result;
}

pid_t XServer::Start(const std::vector<std::string>& Args) {
  const pid_t pid = Spawn(Args, -1);
  clients_.push_back(pid);
  return pid;
}

void XServer::Stop(pid_t Pid) {
  std::erase(clients_, Pid);
  Terminate(Pid);
}

void XServer::KillServer() {
  if (server_ <= 0) return;
  ::kill(server_, SIGKILL);
  ::waitpid(server_, nullptr, 0);
  server_ = -1;
}

unsigned long XServer::StartXterm(const std::string& Title, const std::string& Geometry) {
  Start({"xterm", "-T", Title, "-n", Title, "-geometry", Geometry, "-e", "sleep", "600"});
  const auto found = WaitFor({"xdotool", "search", "--onlyvisible", "--name", "^" + Title + "$"});
  if (found.ExitCode != 0) throw std::runtime_error("xterm \"" + Title + "\" did not appear");
  return std::stoul(found.Output);
}

}  // namespace snapdeck::testing
