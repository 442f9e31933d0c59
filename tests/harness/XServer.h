#pragma once
// A real X server for tests: Xvfb on a display number it picks itself, with openbox as the
// window manager unless a test asks for none. The constructor sets DISPLAY for the test and
// for every program it starts; the destructor stops the programs and the server, and the
// server and window manager also end with the test process if it dies. Failures to start
// and failed commands throw std::runtime_error, which fails the test that meets them. No
// GoogleTest in here, so benchmarks use it too.
//
// Use in a GoogleTest test:
//   SNAPDECK_REQUIRE_XVFB();                 // skips where Xvfb is not installed
//   XServer server({.Depth = 16});
//   auto windowId = server.Run({"xdotool", "getactivewindow"});

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace snapdeck::testing {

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
  // Xorg with the dummy video driver instead of Xvfb, with two monitors that RandR places side
  // by side: DUMMY0, 1920x1080 at 0,0, and DUMMY1, 1280x1024 at 1920,0, the primary one (a
  // root window of 3200x1080). Width, Height, Depth, SharedMemory and BlackPixel do not
  // apply. Xvfb cannot place monitors.
  bool TwoMonitors = false;
};

struct CommandResult {
  int ExitCode = -1;
  std::string Output;  // standard output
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
  pid_t ServerPid() const { return server_; }

  // Runs a program with the test's display and waits for it; its standard output is returned.
  // Throws (with its output) when it does not exit with 0 and Check is set, and always when it
  // has not ended after 60 seconds (it is killed then).
  CommandResult Run(const std::vector<std::string>& Args, bool Check = true) const;
  // Starts a program that runs until the server stops (or Stop is called); returns its pid.
  pid_t Start(const std::vector<std::string>& Args);
  void Stop(pid_t Pid);

  // Kills the server at once, as a crash would, for tests of programs that lose their
  // display; the clients are stopped as usual at the end.
  void KillServer();

  // Polls Run(Args) every 20 ms until it exits with 0, at most TimeoutMs; returns the result
  // of the last try.
  CommandResult WaitFor(const std::vector<std::string>& Args, int TimeoutMs = 10000) const;

  // Starts an xterm with the given title and waits until it is mapped; returns its window id
  // (the client window, as xdotool names it).
  unsigned long StartXterm(const std::string& Title, const std::string& Geometry = "80x24+100+80");

 private:
  void StartServer();
  // Xorg with the dummy driver and its monitors; the server's arguments before -displayfd.
  std::vector<std::string> XorgArguments();
  void ArrangeMonitors();
  void StopAll();
  // What the server and the window manager wrote to standard error.
  std::string Log() const;
  void StartWindowManager();

  XServerOptions options_;
  std::string display_;
  std::string previousDisplay_;
  bool hadBus_ = false;
  std::string previousBus_;
  bool hadDisplay_ = false;
  pid_t server_ = -1;
  std::FILE* log_ = nullptr;
  std::vector<pid_t> clients_;
  std::string xorgDir_;  // the configuration and log of an Xorg server
};

}  // namespace snapdeck::testing

// Skips the current test, with the reason, where Xorg with the dummy driver cannot run.
#define SNAPDECK_REQUIRE_XORG_DUMMY()                                                 \
  do {                                                                                \
    if (const std::string reason = ::snapdeck::testing::XServer::MissingXorgReason(); \
        !reason.empty())                                                              \
      GTEST_SKIP() << reason;                                                         \
  } while (false)

// Skips the current test, with the reason, where no Xvfb is installed.
#define SNAPDECK_REQUIRE_XVFB()                                                                    \
  do {                                                                                             \
    if (const std::string reason = ::snapdeck::testing::XServer::MissingReason(); !reason.empty()) \
      GTEST_SKIP() << reason;                                                                      \
  } while (false)
