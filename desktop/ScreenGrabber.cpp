// The monitor defaults of a screen that knows only the size of its primary display.

#include "desktop/ScreenGrabber.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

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

std::string IScreenGrabber::UnreadableReason() {
  return kScreenUnreadable;
}

ScreenSize IScreenGrabber::PixelSize(std::int32_t, std::int32_t, std::int32_t Width,
                                     std::int32_t Height) {
  return {Width, Height};
}

void WaitWatchingTheScreen(IScreenGrabber& Screen, std::int64_t Ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  const int descriptor = Screen.ConnectionDescriptor();
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    if (descriptor < 0) {
      std::this_thread::sleep_for(left);
      continue;
    }
    // No events asked for: poll reports only a hang-up or an error, never the server's
    // messages, which belong to whoever reads the connection.
    pollfd watched{descriptor, 0, 0};
    const int ready = ::poll(
        &watched, 1, int(std::min<std::int64_t>(left.count(), std::int64_t{24} * 3600 * 1000)));
    if (ready > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // A question on the connection lets the back end see that it is broken.
      Screen.Monitors();
      return;
    }
    if (ready < 0 && errno != EINTR) {
      std::this_thread::sleep_for(left);
      return;
    }
  }
}

TMonitor PrimaryMonitor(IScreenGrabber& Screen) {
  const std::vector<TMonitor> monitors = Screen.Monitors();
  const auto primary = std::find_if(monitors.begin(), monitors.end(),
                                    [](const TMonitor& monitor) { return monitor.Primary; });
  if (primary != monitors.end()) return *primary;
  return {"", Screen.WholeScreen(), true};
}

}  // namespace snapdeck
