// The monitor defaults of a screen that knows only the size of its primary display.

#include "desktop/ScreenGrabber.h"

#include <algorithm>

namespace snapdeck {

std::vector<TMonitor> IScreenGrabber::Monitors() {
  const ScreenSize size = PrimaryScreenSize();
  return {TMonitor{"", Bounds(0, 0, size.Width, size.Height), true}};
}

TRect IScreenGrabber::WholeScreen() {
  TRect whole;
  for (const TMonitor& monitor : Monitors()) {
    whole.Left = std::min(whole.Left, monitor.Rect.Left);
    whole.Top = std::min(whole.Top, monitor.Rect.Top);
    whole.Right = std::max(whole.Right, monitor.Rect.Right);
    whole.Bottom = std::max(whole.Bottom, monitor.Rect.Bottom);
  }
  return whole;
}

ScreenSize IScreenGrabber::PixelSize(std::int32_t, std::int32_t, std::int32_t Width,
                                     std::int32_t Height) {
  return {Width, Height};
}

TMonitor PrimaryMonitor(IScreenGrabber& Screen) {
  const std::vector<TMonitor> monitors = Screen.Monitors();
  const auto primary = std::find_if(monitors.begin(), monitors.end(),
                                    [](const TMonitor& monitor) { return monitor.Primary; });
  if (primary != monitors.end()) return *primary;
  return {"", Screen.WholeScreen(), true};
}

}  // namespace snapdeck
