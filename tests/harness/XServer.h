#pragma once
// A real X server for tests: Xvfb on a display number it picks itself, with openbox as the
// window manager unless a test asks for none. The constructor sets DISPLAY for the test and
// for every program it starts; the destructor stops the programs and the server, and the
// server and window manager also end with the test process if it dies. Failures to start
// and failed commands throw std::runtime_error, which fails the test that meets them. No
// GoogleTest in here, so benchmarks use it too.
//
// Every program the harness starts runs in a process group of its own, so a signal meant for the
// test's process group (a terminal's Ctrl+C or hang-up, a kill of a whole group) never reaches
// the server or its clients: an Xvfb that gets SIGHUP resets, which closes every client while
// the server runs on. At its end the harness writes to standard error how the server and each
// program it started ended, and the server's audit log (each client's connection and pid),
// so a failure shows whether a client ended by itself, was closed by the server, or was killed.
//
// The constructor also sets DBUS_SESSION_BUS_ADDRESS to "disabled:" (and puts the previous
// value back at the end): a program under test then reaches no session bus, neither the
// developer's own nor one that D-Bus would start on the display and record in $HOME. A test
// that brings a bus of its own (dbus-run-session) gives it to the programs it starts.
//
// Use in a GoogleTest test:
//   SNAPDECK_REQUIRE_XVFB();                 // skips where Xvfb is not installed
//   XServer server({.Depth = 16});
//   auto windowId = server.Run({"xdotool", "getactivewindow"});

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/harness/Process.h"

namespace snapdeck::test {

struct XServerOptions {
  int Width = 1920;
  int Height = 1080;
  // 24 (TrueColor, 32 bits per pixel), 16 (TrueColor 5-6-5) or 8 (PseudoColor).
  int Depth = 24;
  bool WindowManager = true;
  // False: the server offers no MIT-SHM extension.
  bool SharedMemory = true;
  // On a palette screen, the colormap cell of black (-1: the server's choice, 0); white then
  // takes cell 0.
  int BlackPixel = -1;
  // The class of the root window's visual (Xvfb's -cc): -1 the server's choice, else 0
  // StaticGray, 1 GrayScale, 2 StaticColor, 3 PseudoColor, 4 TrueColor, 5 DirectColor. At
  // depth 8 the server's choice is PseudoColor and every visual has 8 bits; with a root of
  // another class (GrayScale, say) the Composite extension is on and adds 32-bit TrueColor
  // visuals.
  int VisualClass = -1;
  // Xorg with the dummy video driver instead of Xvfb, with two monitors that RandR places side
  // by side: DUMMY0, 1920x1080 at 0,0, and DUMMY1, 1280x1024 at 1920,0, the primary one (a
  // root window of 3200x1080). Width, Height, Depth, SharedMemory, BlackPixel and VisualClass
  // do not apply. Xvfb cannot place monitors.
  bool TwoMonitors = false;
};

class XServer {
 public:
  explicit XServer(const XServerOptions& Options = {});
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Empty where Xvfb is installed, otherwise why the x11 tests cannot run.
  static std::string MissingReason();
  // Empty where Xorg and its dummy driver can run here, otherwise why TwoMonitors cannot.
  static std::string MissingXorgReason();

  // ":N", also in the environment as DISPLAY.
  const std::string& Display() const { return display_; }
  const XServerOptions& Options() const { return options_; }
  // The Xvfb process.
  pid_t ServerPid() const { return server_.Pid; }

  // Runs a program with the test's display and waits for it; its standard output is returned.
  // Throws (with its output) when it does not exit with 0 and Check is set, and always when it
  // has not ended after 60 seconds (it is killed then).
  CommandResult Run(const std::vector<std::string>& Args, bool Check = true) const;
  // Starts a program that runs until the server stops (or Stop is called); returns its pid.
  // Only from the thread that made the server, which must outlive the programs: a child is
  // told to end when the thread that started it ends (PR_SET_PDEATHSIG), not the process.
  pid_t Start(const std::vector<std::string>& Args);
  void Stop(pid_t Pid);

  // Kills the server at once, as a crash would, for tests of programs that lose their
  // display; the clients are stopped as usual at the end.
  void KillServer();

  // Polls Run(Args) every 20 ms until it exits with 0, at most TimeoutMs; returns the result
  // of the last try.
  CommandResult WaitFor(const std::vector<std::string>& Args, int TimeoutMs = 10000) const;

  // Waits until the screen has come to rest: the window manager and the clients have drawn
  // what the last step changed when three readings of the root window's pixels in a row, 100 ms
  // apart, are the same, or, with a blinking text cursor, when six in a row show two pictures
  // only. False when that did not happen within TimeoutMs.
  bool WaitScreenAtRest(int TimeoutMs = 30000) const;
  // Waits until Window (an id as xdotool prints it) is the active window, the one that gets
  // the keys. False when that did not happen within TimeoutMs.
  bool WaitActiveWindow(const std::string& Window, int TimeoutMs = 10000) const;

  // Makes Window the active window and waits until it is (xdotool's --sync alone gives up
  // after a while on a loaded machine); throws when it does not become active.
  void Activate(const std::string& Window) const;

  // Starts an xterm with the given title and waits until it is mapped; returns its window id
  // (the client window, as xdotool names it).
  unsigned long StartXterm(const std::string& Title, const std::string& Geometry = "80x24+100+80");

  // How the server and each program started so far stand (running, or how they ended), and
  // the server's log: what the harness writes at the end, for a test to show at a failure.
  std::string Report() const;

 private:
  // A program the harness started, with how it ended once that was seen.
  struct TProcess {
    pid_t Pid = -1;
    std::string Command;
    std::optional<std::string> Ended;  // "exited 1", "killed by signal 15 (Terminated)"
    bool Reaped = false;
  };

  void StartServer();
  // Xorg with the dummy driver and its monitors; the server's arguments before -displayfd.
  std::vector<std::string> XorgArguments();
  void ArrangeMonitors();
  void StopAll();
  // What the server and the window manager wrote to standard error.
  std::string Log() const;
  void StartWindowManager();
  void WaitWindowManagerManages() const;
  // Presses and releases Shift through XTEST before any client connects.
  void TypeTheFirstKey();
  // Looks at the programs started (never reaping them, so their pids stay theirs) and writes
  // one line to standard error for each that ended since the last look, naming What came next.
  void NoteEnded(const std::string& What) const;

  XServerOptions options_;
  std::string display_;
  std::optional<std::string> previousDisplay_;
  std::optional<std::string> previousBus_;
  TProcess server_;
  std::FILE* log_ = nullptr;
  mutable std::vector<TProcess> clients_;
  mutable bool serverEndNoted_ = false;
  std::string xorgDir_;  // the configuration and log of an Xorg server
};

}  // namespace snapdeck::test

// Skips the current test, with the reason, where Xorg with the dummy driver cannot run.
#define SNAPDECK_REQUIRE_XORG_DUMMY()                                              \
  do {                                                                             \
    if (const std::string reason = ::snapdeck::test::XServer::MissingXorgReason(); \
        !reason.empty())                                                           \
      GTEST_SKIP() << reason;                                                      \
  } while (false)

// Skips the current test, with the reason, where no Xvfb is installed.
#define SNAPDECK_REQUIRE_XVFB()                                                                 \
  do {                                                                                          \
    if (const std::string reason = ::snapdeck::test::XServer::MissingReason(); !reason.empty()) \
      GTEST_SKIP() << reason;                                                                   \
  } while (false)
