// The test windows.

#include "desktop/fakes/FakeWindowQuery.h"

namespace snapdeck {

WindowId FakeWindowQuery::ForegroundWindow() {
  const WindowId window = OwnWindows.contains(Foreground) ? 0 : Foreground;
  Calls.push_back("ForegroundWindow -> " + std::to_string(window));
  return window;
}

std::optional<TRect> FakeWindowQuery::WindowRect(WindowId Window) {
  Calls.push_back("WindowRect " + std::to_string(Window));
  const auto found = Rects.find(Window);
  if (found == Rects.end()) return std::nullopt;
  return found->second;
}

}  // namespace snapdeck
