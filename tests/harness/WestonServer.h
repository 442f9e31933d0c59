#pragma once
// A second real Wayland compositor for tests: a headless weston with the kiosk shell, which
// offers neither the wlroots screen copy nor a data-control protocol, as the desktops that
// leave the screen to the portal do. It runs in a runtime folder of its own and logs every
// request and event of its clients (weston's "proto" scope), so a test can wait for what a
// client did (a window's title, say). The constructor sets XDG_RUNTIME_DIR and WAYLAND_DISPLAY
// for the test and every program it starts (and clears SWAYSOCK); the destructor stops weston,
// restores the environment and removes the folder. Failures to start throw
// std::runtime_error. No GoogleTest in here.
//
//   SNAPDECK_REQUIRE_WESTON();
//   WestonServer weston({.Scale = 2});

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/harness/Process.h"

namespace snapdeck::test {

struct WestonOptions {
  // The output's mode in pixels and its integer scale.
  int Width = 640;
  int Height = 480;
  int Scale = 1;
};

class WestonServer {
 public:
  explicit WestonServer(const WestonOptions& Options = {});
  ~WestonServer();
  WestonServer(const WestonServer&) = delete;
  WestonServer& operator=(const WestonServer&) = delete;

  // Empty where weston is installed, otherwise that it is not and the tests are skipped.
  static std::string MissingReason();

  const std::string& RuntimeDir() const { return runtimeDir_; }
  const std::string& WaylandDisplay() const { return waylandDisplay_; }

  // What weston wrote: its log and its clients' protocol messages, one a line.
  std::string Log() const;

 private:
  void StopAll();

  std::string runtimeDir_;
  std::string waylandDisplay_;
  EnvironmentOverride environment_;
  pid_t server_ = -1;
  int log_ = -1;
};

}  // namespace snapdeck::test

// Skips the current test, with the reason, where weston is missing.
#define SNAPDECK_REQUIRE_WESTON()                                                   \
  do {                                                                              \
    if (const std::string reason = ::snapdeck::test::WestonServer::MissingReason(); \
        !reason.empty())                                                            \
      GTEST_SKIP() << reason;                                                       \
  } while (false)
