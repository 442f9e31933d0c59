#pragma once
// The foreground window on sway, through its IPC socket (SWAYSOCK): the focused node of the
// tree that get_tree returns, with its title bar and borders. Window identifiers are sway's
// node ids. The program's own windows are known by their process, as Wayland gives a client
// no way to learn the compositor's name for its window.

#include <sys/types.h>

#include <optional>
#include <string>

#include "desktop/WindowQuery.h"

namespace snapdeck {

// One request on sway's IPC socket: the reply's payload (JSON), nullopt when the socket cannot
// be reached or the reply does not come within Limit milliseconds.
std::optional<std::string> SwayRequest(const std::string& Socket, std::uint32_t Type,
                                       const std::string& Payload = {}, int LimitMs = 5000);

// The IPC message types used here.
inline constexpr std::uint32_t kSwayRunCommand = 0;
inline constexpr std::uint32_t kSwayGetOutputs = 3;
inline constexpr std::uint32_t kSwayGetTree = 4;

// The name of the output that sway reports focused; empty when it names none.
std::string SwayFocusedOutput(const std::string& Socket);

class SwayWindowQuery : public IWindowQuery {
 public:
  // Socket is the IPC socket's path. Windows of the process OwnProcess never count as the
  // foreground window.
  SwayWindowQuery(std::string Socket, pid_t OwnProcess);

  // The socket that SWAYSOCK names, when sway answers on it; without SWAYSOCK, sway's own socket
  // in XDG_RUNTIME_DIR (sway-ipc.UID.PID.sock of a sway that runs) that answers; empty
  // otherwise.
  static std::string FindSocket();

  // The focused window (a view with an app_id or a shell), 0 when the focus is on no window
  // (an empty workspace) or on one of ours.
  WindowId ForegroundWindow() override;
  // The node's rectangle with its title bar and borders, in layout pixels.
  std::optional<TRect> WindowRect(WindowId Window) override;
  // Qt's window ids mean nothing to sway: the program's own windows are known by its process.
  void AddOwnWindow(WindowId) override {}

 private:
  std::string socket_;
  pid_t ownProcess_;
};

// The foreground window of a desktop that does not tell: none, and why.
class NoWindowQuery : public IWindowQuery {
 public:
  WindowId ForegroundWindow() override { return 0; }
  std::optional<TRect> WindowRect(WindowId) override { return std::nullopt; }
  void AddOwnWindow(WindowId) override {}
  std::string NoForegroundReason() override;
};

}  // namespace snapdeck
