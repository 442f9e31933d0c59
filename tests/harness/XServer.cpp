// Starts and stops Xvfb and openbox for a test, and runs the X clients that tests drive
// (xdotool, xwininfo, xterm) against that display.

#include "tests/harness/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/harness/Process.h"

namespace snapdeck::test {

namespace {

constexpr const char* kXvfb = "Xvfb";

// The time of day to the millisecond, to line the harness's notes up with the server's log.
std::string Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                local.tm_sec, now.tv_nsec / 1000000);
  return text;
}

// How Pid ended if it has, without reaping it: its pid stays its own until it is waited for.
std::optional<std::string> EndedWithoutReaping(pid_t pid) {
  siginfo_t info{};
  if (pid > 0 && ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid == pid)
    return HowEnded(info);
  return std::nullopt;
}

// Long-lived programs are started only from the main thread: their end-of-parent signal
// follows the thread that forked them, and a thread of a test may end before the test does.
void RequireMainThread(const std::vector<std::string>& args) {
  if (::gettid() != ::getpid())
    throw std::logic_error("XServer: " + Joined(args) +
                           " would end with the thread that starts it; start it from the "
                           "test's main thread");
}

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
  if (const char* display = std::getenv("DISPLAY")) previousDisplay_ = display;
  if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previousBus_ = bus;
  StartServer();
  ::setenv("DISPLAY", display_.c_str(), 1);
  // The programs of a test reach no session bus unless the test gives them one of its own
  // (dbus-run-session): never the desktop's that the tests run on, and none that D-Bus would
  // start on the display and record in $HOME.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  try {
    TypeTheFirstKey();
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

void XServer::NoteEnded(const std::string& What) const {
  for (TProcess& client : clients_) {
    if (client.Ended) continue;
    client.Ended = EndedWithoutReaping(client.Pid);
    if (client.Ended) {
      std::cerr << "[xserver " << Now() << "] " << client.Command << " (pid " << client.Pid
                << ") has ended by itself, " << *client.Ended << ", before " << What << "\n";
    }
  }
  if (!serverEndNoted_ && !server_.Reaped) {
    if (const auto ended = EndedWithoutReaping(server_.Pid)) {
      serverEndNoted_ = true;
      std::cerr << "[xserver " << Now() << "] Xvfb on " << display_ << " (pid " << server_.Pid
                << ") has ended, " << *ended << ", before " << What << "\n";
    }
  }
}

namespace {

// A running program's scheduler state and where in the kernel it waits, from /proc.
std::string RunningState(const std::string& Pid) {
  const std::string proc = "/proc/" + Pid;
  std::string stat, wchan;
  if (std::FILE* f = std::fopen((proc + "/stat").c_str(), "r")) {
    char buffer[512] = {};
    const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    const std::string text(buffer, got);
    const auto paren = text.rfind(')');
    if (paren != std::string::npos && paren + 2 < text.size()) stat = text.substr(paren + 2, 1);
  }
  if (std::FILE* f = std::fopen((proc + "/wchan").c_str(), "r")) {
    char buffer[128] = {};
    wchan.assign(buffer, std::fread(buffer, 1, sizeof buffer - 1, f));
    std::fclose(f);
  }
  if (stat.empty()) return std::string("no longer running");
  return "running (state " + stat + (wchan.empty() ? "" : ", waiting in " + wchan) + ")";
}

}  // namespace

std::string XServer::Report() const {
  std::ostringstream out;
  const auto state = [](const TProcess& p) {
    const auto ended = p.Ended || p.Reaped ? p.Ended : EndedWithoutReaping(p.Pid);
    if (ended) return "ended, " + *ended;
    return RunningState(std::to_string(p.Pid));
  };
  out << (options_.TwoMonitors ? "Xorg" : "Xvfb") << " on " << display_ << " (pid " << server_.Pid
      << "): " << state(server_) << "\n";
  for (const TProcess& client : clients_)
    out << "  " << client.Command << " (pid " << client.Pid << "): " << state(client) << "\n";

  // The audit log names each connection's pid: which clients were connected at the end, and
  // the connections of the programs started here (the short commands' are left out).
  const std::string log = Log();
  std::map<std::string, std::string> open;  // client number -> pid
  std::string kept;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const auto client = line.find(": client ");
    if (line.rfind("AUDIT: ", 0) != 0 || client == std::string::npos) {
      kept += line + "\n";
      continue;
    }
    const std::string number = line.substr(client + 9, line.find(' ', client + 9) - client - 9);
    std::string pid;
    if (const auto at = line.find("pid="); at != std::string::npos)
      pid = line.substr(at + 4, line.find_first_not_of("0123456789", at + 4) - at - 4);
    if (line.find(" connected ") != std::string::npos) open[number] = pid;
    const std::string& owner = line.find(" connected ") != std::string::npos ? pid : open[number];
    bool ours = false;
    for (const TProcess& p : clients_) ours |= std::to_string(p.Pid) == owner;
    if (ours || owner.empty()) kept += line + "\n";
    if (line.find(" disconnected") != std::string::npos) open.erase(number);
  }
  out << "  clients connected now:";
  for (const auto& [number, pid] : open) out << " " << number << " (pid " << pid << ")";
  out << (open.empty() ? " none\n" : "\n");
  // Those that the harness did not start itself (a program that a launcher started) too.
  for (const auto& [number, pid] : open) {
    bool started = false;
    for (const TProcess& p : clients_) started |= std::to_string(p.Pid) == pid;
    if (!started && !pid.empty())
      out << "  client " << number << " (pid " << pid << "): " << RunningState(pid) << "\n";
  }
  // The named windows and whether they are mapped, while the server still answers.
  if (!server_.Reaped && !EndedWithoutReaping(server_.Pid)) {
    try {
      const std::string tree =
          Run({"sh", "-c", "timeout 10 xwininfo -root -tree | grep -v '(has no name)'"}, false)
              .Output;
      out << "windows with a name now (xwininfo -root -tree):\n" << tree;
      const std::string mapped =
          Run({"sh", "-c", "timeout 10 xdotool search --onlyvisible --name . getwindowname %@"},
              false)
              .Output;
      out << "names of the visible windows:\n" << mapped;
      out << Run({"sh", "-c", "timeout 10 xprop -root _NET_CLIENT_LIST _NET_ACTIVE_WINDOW"}, false)
                 .Output;
    } catch (const std::exception& e) {
      out << "windows: " << e.what() << "\n";
    }
  }
  out << "server and window manager log (connections of short commands left out):\n" << kept;
  return out.str();
}

void XServer::StopAll() {
  NoteEnded("the end of the test");
  std::string report = display_.empty() ? std::string() : Report();
  for (auto it = clients_.rbegin(); it != clients_.rend(); ++it) {
    const std::string how = it->Ended ? "had ended by itself" : Terminate(it->Pid);
    if (it->Ended) {
      siginfo_t info{};
      ::waitid(P_PID, id_t(it->Pid), &info, WEXITED);
    }
    report += "stopped " + it->Command + " (pid " + std::to_string(it->Pid) + "): " + how + "\n";
  }
  clients_.clear();
  if (server_.Pid > 0 && !server_.Reaped) {
    report +=
        "stopped Xvfb (pid " + std::to_string(server_.Pid) + "): " + Terminate(server_.Pid) + "\n";
  }
  server_ = {};
  if (!xorgDir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(xorgDir_, ignored);
    xorgDir_.clear();
  }
  if (!report.empty()) std::cerr << "[xserver " << Now() << "] at the end:\n" << report;
  if (log_ != nullptr) std::fclose(log_);
  log_ = nullptr;
  for (const auto& [name, previous] : {std::pair{"DISPLAY", previousDisplay_},
                                       std::pair{"DBUS_SESSION_BUS_ADDRESS", previousBus_}}) {
    if (previous) {
      ::setenv(name, previous->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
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
                                   "-nolisten", "tcp",        "-noreset",
                                   "-audit",    "4"};
  if (options_.TwoMonitors) {
    args = XorgArguments();
    args.insert(args.end(), {"-displayfd", std::to_string(ready[1]), "-audit", "4"});
  } else {
    if (options_.BlackPixel >= 0) {
      args.insert(args.end(),
                  {"-blackpixel", std::to_string(options_.BlackPixel), "-whitepixel", "0"});
    }
    if (options_.VisualClass >= 0)
      args.insert(args.end(), {"-cc", std::to_string(options_.VisualClass)});
    if (!options_.SharedMemory) args.insert(args.end(), {"-extension", "MIT-SHM"});
  }
  // The server's and the window manager's chatter goes to a log that a failure shows.
  // Neither holds the test's own output open, so a server that somehow outlived the test
  // could not keep ctest waiting.
  RequireMainThread(args);
  log_ = std::tmpfile();
  const int log = log_ != nullptr ? ::fileno(log_) : -1;
  try {
    server_ = {Spawn(args, log, ready[1], log), Joined(args), std::nullopt};
  } catch (...) {
    ::close(ready[0]);
    ::close(ready[1]);
    throw;
  }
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
    const std::string how = Terminate(server_.Pid);
    server_ = {};
    throw std::runtime_error(args.front() + " did not start (" + how + "): " + Joined(args) + "\n" +
                             Log());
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

void XServer::TypeTheFirstKey() {
  // The first key that XTEST types on a new server moves the core keyboard onto XTEST's own
  // device, and the server tells every client that the keyboard mapping changed. openbox then
  // lets go of all its key bindings and takes them again one at a time, each with a round trip:
  // a key of a test that comes meanwhile (the F4 of Alt+F4) goes to the focused window instead.
  // Typed here, before any client, that move has happened before anyone listens.
  Run({"xdotool", "key", "Shift_L"});
}

void XServer::StartWindowManager() {
  const int log = log_ != nullptr ? ::fileno(log_) : -1;
  const std::vector<std::string> args = {"openbox", "--sm-disable"};
  RequireMainThread(args);
  clients_.push_back({Spawn(args, log, -1, log), Joined(args), std::nullopt});
  const auto check =
      WaitFor({"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"});
  if (check.ExitCode != 0)
    throw std::runtime_error("openbox did not start on " + display_ + "\n" + Log());
  WaitWindowManagerManages();
}

// openbox names itself on the root window (_NET_SUPPORTING_WM_CHECK) before the rest of its
// start, whose round trips read the requests that come meanwhile (a program's MapRequest) into
// its queue; its event loop then waits in poll for the socket and handles them only when the
// next event comes. A window mapped in that time stays unmapped until something else happens
// on the display. So the harness maps a window of its own and, until openbox reparents it,
// changes a property of the root window (which openbox watches) every tenth of a second: the
// reparenting shows that the loop runs and handles what comes.
void XServer::WaitWindowManagerManages() const {
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(display_.c_str(), nullptr), &xcb_disconnect);
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c) != 0)
    throw std::runtime_error("no X connection to " + display_ + " to see openbox start");
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const char name[] = "_SNAPDECK_HARNESS_WAKE";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  if (atom == nullptr) throw std::runtime_error("no atom " + std::string(name));
  const xcb_atom_t wake = atom->atom;
  std::free(atom);
  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
  xcb_map_window(c, window);
  xcb_flush(c);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool reparented = false;
  while (!reparented && xcb_connection_has_error(c) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (event != nullptr) {
      reparented = (event->response_type & 0x7F) == XCB_REPARENT_NOTIFY;
      std::free(event);
      continue;
    }
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    if (::poll(&fd, 1, 100) == 0) {
      const std::uint8_t one = 1;
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, wake, XCB_ATOM_CARDINAL, 8, 1,
                          &one);
      xcb_flush(c);
    }
  }
  xcb_delete_property(c, screen->root, wake);
  xcb_destroy_window(c, window);
  xcb_flush(c);
  if (!reparented)
    throw std::runtime_error("openbox on " + display_ + " manages no window\n" + Report());
}

CommandResult XServer::Run(const std::vector<std::string>& Args, bool Check) const {
  // A server that ended under the test leaves its display number to the next server started,
  // and the commands would then drive that one: say so at once. The server is not reaped
  // here, so its pid stays its own until the destructor ends it.
  NoteEnded(Joined(Args));
  if (const auto ended = EndedWithoutReaping(server_.Pid)) {
    throw std::runtime_error("Xvfb on " + display_ + " ended (" + *ended + ") before " +
                             Joined(Args) + "\n" + Report());
  }
  CommandResult result = Collect(Args);
  if (Check && result.ExitCode != 0)
    throw std::runtime_error(Joined(Args) + " exited with " + std::to_string(result.ExitCode) +
                             ": " + result.Output);
  return result;
}

CommandResult XServer::WaitFor(const std::vector<std::string>& Args, int TimeoutMs) const {
  return WaitForSuccess([&] { return Run(Args, false); }, TimeoutMs);
}

pid_t XServer::Start(const std::vector<std::string>& Args) {
  RequireMainThread(Args);
  const pid_t pid = Spawn(Args, -1);
  clients_.push_back({pid, Joined(Args), std::nullopt});
  return pid;
}

void XServer::Stop(pid_t Pid) {
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->Pid != Pid) continue;
    const bool ended = it->Ended.has_value();
    clients_.erase(it);
    if (ended) {
      siginfo_t info{};
      ::waitid(P_PID, id_t(Pid), &info, WEXITED);
    } else {
      Terminate(Pid);
    }
    return;
  }
}

void XServer::KillServer() {
  if (server_.Pid <= 0 || server_.Reaped) return;
  ::kill(server_.Pid, SIGKILL);
  ::waitpid(server_.Pid, nullptr, 0);
  server_.Ended = "killed with SIGKILL by the test at " + Now();
  server_.Reaped = true;
}

bool XServer::WaitScreenAtRest(int TimeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  // Only the pixels, the end of xwd's output, count: the colour table before them is read
  // from the server each time and is not always the same while a client has installed one.
  const int bits = options_.TwoMonitors || options_.Depth > 16 ? 32 : options_.Depth > 8 ? 16 : 8;
  const int width = options_.TwoMonitors ? 3200 : options_.Width;
  const int height = options_.TwoMonitors ? 1080 : options_.Height;
  const long pixels = long((width * bits + 31) / 32 * 4) * height;
  const std::string command = "xwd -root -silent | tail -c " + std::to_string(pixels) + " | md5sum";
  std::vector<std::string> readings;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    readings.push_back(Run({"sh", "-c", command}).Output);
    const std::size_t n = readings.size();
    // Three readings alike; or, where a text cursor blinks, the last six flip between two
    // pictures only, each seen at least twice.
    if (n >= 3 && readings[n - 1] == readings[n - 2] && readings[n - 2] == readings[n - 3])
      return true;
    if (n >= 6) {
      const std::string& a = readings[n - 1];
      std::string b;
      int countA = 0, countB = 0;
      bool two = true;
      for (std::size_t i = n - 6; i < n && two; ++i) {
        if (readings[i] == a) {
          ++countA;
        } else if (b.empty() || readings[i] == b) {
          b = readings[i];
          ++countB;
        } else {
          two = false;
        }
      }
      if (two && countA >= 2 && countB >= 2) return true;
    }
  }
  return false;
}

bool XServer::WaitActiveWindow(const std::string& Window, int TimeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  do {
    const std::string active = Run({"xdotool", "getactivewindow"}, false).Output;
    if (active.substr(0, active.find('\n')) == Window) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

void XServer::Activate(const std::string& Window) const {
  Run({"xdotool", "windowactivate", "--sync", Window}, false);
  if (!WaitActiveWindow(Window))
    throw std::runtime_error("window " + Window + " does not become active");
}

unsigned long XServer::StartXterm(const std::string& Title, const std::string& Geometry) {
  Start({"xterm", "-T", Title, "-n", Title, "-geometry", Geometry, "-e", "sleep", "600"});
  const auto found = WaitFor({"xdotool", "search", "--onlyvisible", "--name", "^" + Title + "$"});
  if (found.ExitCode != 0) throw std::runtime_error("xterm \"" + Title + "\" did not appear");
  return std::stoul(found.Output);
}

}  // namespace snapdeck::test
