#pragma once
// Questions about top-level windows: which one is in the foreground and where it is on the
// screen. Each back end implements it (desktop/x11, desktop/wayland); FakeWindowQuery
// (desktop/fakes) is the test double.

#include <optional>
#include <string>

#include "desktop/BackendTypes.h"

namespace snapdeck {

class IWindowQuery {
 public:
  virtual ~IWindowQuery() = default;

  // The window in the foreground (GetForegroundWindow): 0 when there is none, when it no
  // longer exists or is not mapped, and when it is one of the program's own windows.
  virtual WindowId ForegroundWindow() = 0;

  // The window's whole rectangle in the layout's units, frame and title bar included
  // (GetWindowRect). Empty when the window no longer exists.
  virtual std::optional<TRect> WindowRect(WindowId Window) = 0;

  // Why ForegroundWindow found none, in a few words for a message: the default, that there is
  // none; a back end that cannot tell says what it lacks.
  virtual std::string NoForegroundReason() { return "there is no foreground window to capture"; }

  // Adds a window that never counts as the foreground window (the program's own main window
  // and overlay, by the toolkit's native id of each). A back end that knows the program's
  // windows by other means ignores it.
  virtual void AddOwnWindow(WindowId Window) = 0;
};

}  // namespace snapdeck
