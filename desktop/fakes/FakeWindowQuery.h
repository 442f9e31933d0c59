#pragma once
// Windows for tests: a foreground window and the rectangles of the windows that exist. A
// window without a rectangle has vanished. Every call is written to Calls.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "desktop/WindowQuery.h"

namespace snapdeck {

class FakeWindowQuery : public IWindowQuery {
 public:
  WindowId ForegroundWindow() override;
  std::optional<TRect> WindowRect(WindowId Window) override;
  void AddOwnWindow(WindowId Window) override { OwnWindows.insert(Window); }

  // The window in front; ForegroundWindow() gives 0 for a window of OwnWindows.
  WindowId Foreground = 0;
  // The windows that exist and their rectangles.
  std::map<WindowId, TRect> Rects;
  std::set<WindowId> OwnWindows;
  // "ForegroundWindow -> Id", "WindowRect Id".
  std::vector<std::string> Calls;
};

}  // namespace snapdeck
