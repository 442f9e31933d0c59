#pragma once
// A real Wayland compositor for tests: a headless sway (no screen, no input devices, the
// pixman renderer) in a runtime folder of its own. sway refuses to run as root, so a test
// that runs as root starts it as nobody; the test itself may still connect, as root may open
// any socket. The constructor sets XDG_RUNTIME_DIR, WAYLAND_DISPLAY and SWAYSOCK for the test
// and every program it starts; the destructor stops the programs and sway, restores the
// environment and removes the folder, and sway also ends with the test process if it dies.
// Failures to start and failed commands throw std::runtime_error. No GoogleTest in here.
//
// Use in a GoogleTest test:
//   SNAPDECK_REQUIRE_SWAY("grim");               // skips where a program is not installed
//   SwayServer sway({.Background = "picture.png"});
//   sway.Msg("create_output");

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/harness/Process.h"
#include "tests/harness/XServer.h"

namespace snapdeck::test {

struct SwayOptions {
  // The first output's mode (the headless back end takes any size).
  int Width = 640;
  int Height = 480;
  // A picture shown centred on every output by swaybg (copied for sway's user); empty: the
  // outputs show sway's grey.
  std::string Background = {};
  // More lines for sway's configuration.
  std::string Config = {};
};

class SwayServer {
 public:
  explicit SwayServer(const SwayOptions& Options = {});
  ~SwayServer();
  SwayServer(const SwayServer&) = delete;
  SwayServer& operator=(const SwayServer&) = delete;

  // Empty where sway, swaybg, setpriv and the named programs are installed, otherwise which
  // are missing and that the wayland tests are skipped.
  static std::string MissingReason(const std::vector<std::string>& Programs = {});

  const std::string& RuntimeDir() const { return runtimeDir_; }
  // The socket's name in RuntimeDir(), as WAYLAND_DISPLAY has it.
  const std::string& WaylandDisplay() const { return waylandDisplay_; }
  const std::string& IpcSocket() const { return ipcSocket_; }
  // The user that sway runs as, and that RunAsUser runs programs as ("" when the test is
  // not root: then the test's own).
  static std::string User();

  // Runs a program with the test's compositor and waits for it, as XServer::Run does.
  CommandResult Run(const std::vector<std::string>& Args, bool Check = true) const;
  // The same as the compositor's user: Args behind setpriv when the test is root.
  CommandResult RunAsUser(const std::vector<std::string>& Args, bool Check = true) const;
  // One sway command through its IPC (swaymsg); throws when sway refuses it.
  CommandResult Msg(const std::string& Command) const;
  // Starts a program that runs until sway stops (or Stop is called); returns its pid.
  pid_t Start(const std::vector<std::string>& Args, bool AsUser = false);
  void Stop(pid_t Pid);
  // Polls Run(Args) every 20 ms until it exits with 0, at most TimeoutMs.
  CommandResult WaitFor(const std::vector<std::string>& Args, int TimeoutMs = 60000) const;

  // Gives the seat a pointer device (a virtual pointer that lives until sway stops) and waits
  // until sway has it, so that clients hold a pointer before Drag and Click use theirs, and
  // "seat seat0 cursor set" moves a pointer that is drawn. Throws where the helper was not
  // built.
  void AddPointer();
  // Gives the seat a keyboard that stays, so that clients hold a keyboard when Type types: keys
  // of a device that comes with the keys would race the client's binding of its keyboard.
  // Throws where the helper was not built.
  void AddKeyboard();
  // Types each of Keys (press and release) through a virtual keyboard with the keymap of
  // AddKeyboard's: letters, digits, "Return", "Escape", "Tab", "space", "BackSpace", "Delete";
  // "ctrl+" before a key holds Control. One keymap for every keyboard, as a real keyboard
  // has: Qt reads a shortcut's key through the keymap it holds when it handles the key, so a
  // keymap per typing (as wtype brings) turns a key handled late into another.
  void Type(const std::vector<std::string>& Keys) const;
  // Drags with the left button from (X1, Y1) to (X2, Y2) of the layout, whose size is
  // LayoutWidth x LayoutHeight, through a virtual pointer that sends a frame after each step.
  void Drag(int X1, int Y1, int X2, int Y2, int LayoutWidth, int LayoutHeight) const;
  // A left click at (X, Y): a drag that does not move.
  void Click(int X, int Y, int LayoutWidth, int LayoutHeight) const {
    Drag(X, Y, X, Y, LayoutWidth, LayoutHeight);
  }

  // Kills sway at once, as a crash would, for tests of programs that lose their compositor; the
  // programs started stay until the destructor stops them.
  void KillServer();

  // What sway and its programs wrote to standard error.
  std::string Log() const;

 private:
  void StopAll();

  SwayOptions options_;
  std::string runtimeDir_;
  std::string waylandDisplay_;
  std::string ipcSocket_;
  EnvironmentOverride environment_;
  pid_t server_ = -1;
  int log_ = -1;
  std::vector<pid_t> clients_;
};

}  // namespace snapdeck::test

// Skips the current test, with the reason, where sway or one of the programs is missing.
#define SNAPDECK_REQUIRE_SWAY(...)                                                              \
  do {                                                                                          \
    if (const std::string reason =                                                              \
            ::snapdeck::test::SwayServer::MissingReason(std::vector<std::string>{__VA_ARGS__}); \
        !reason.empty())                                                                        \
      GTEST_SKIP() << reason;                                                                   \
  } while (false)
