// The foreground window through sway's IPC on a real headless sway: the rectangle of a
// floating and of a tiled terminal, title bar and borders included, equals the part of grim's
// picture that differs from the known background; an empty workspace and the program's own
// windows give no window.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "desktop/wayland/SwayWindowQuery.h"
#include "tests/desktop/wayland/WaylandTestSupport.h"

namespace snapdeck {
namespace {

using namespace snapdeck::test;
namespace fs = std::filesystem;

// The smallest rectangle holding every pixel where A and B differ.
std::optional<TRect> Differences(const TPicture& A, const TPicture& B) {
  std::optional<TRect> box;
  for (int y = 0; y < A.Height; ++y)
    for (int x = 0; x < A.Width; ++x) {
      if (A.At(x, y) == B.At(x, y)) continue;
      if (!box) box = TRect{x, y, x + 1, y + 1};
      box->Left = std::min(box->Left, x);
      box->Top = std::min(box->Top, y);
      box->Right = std::max(box->Right, x + 1);
      box->Bottom = std::max(box->Bottom, y + 1);
    }
  return box;
}

class SwayWindowQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SNAPDECK_REQUIRE_SWAY("grim", "foot");
    sway_ = SwayShowing(
        background_,
        {.Config = "default_border normal 3\n"
                   "for_window [app_id=\"floating\"] floating enable, resize set 300 200, "
                   "move position 100 50\n"});
    socket_ = SwayWindowQuery::FindSocket();
    ASSERT_FALSE(socket_.empty()) << "SWAYSOCK names no socket that answers";
  }

  // Starts a terminal with the app id and waits until it has the focus; returns its pid.
  pid_t StartTerminal(const std::string& AppId) {
    const pid_t pid = sway_->Start({"foot", "--app-id=" + AppId, "sleep", "600"}, true);
    sway_->WaitFor({"sh", "-c", "swaymsg -t get_tree | grep -q '\"app_id\": \"" + AppId + "\"'"});
    return pid;
  }

  // The bounding box of what the windows changed in the picture, once the picture has
  // stopped changing (a window is drawn a moment after it is mapped).
  std::optional<TRect> DrawnArea() {
    TPicture last = Grim(*sway_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      TPicture now = Grim(*sway_);
      if (now == last && now != background_) break;
      last = std::move(now);
    }
    return Differences(last, background_);
  }

  const TPicture background_ = Pattern(640, 480);
  std::unique_ptr<SwayServer> sway_;
  std::string socket_;
};

TEST_F(SwayWindowQueryTest, FloatingWindowRectHoldsTitleBarAndBorders) {
  SwayWindowQuery windows(socket_, ::getpid());
  EXPECT_EQ(windows.ForegroundWindow(), 0u) << "an empty workspace has no window";
  const pid_t terminal = StartTerminal("floating");
  const WindowId window = windows.ForegroundWindow();
  ASSERT_NE(window, 0u);
  // The terminal is in the tree at its first size before sway's rule has moved and resized it:
  // wait until the rule has taken effect.
  auto rect = windows.WindowRect(window);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((!rect || rect->Left != 100 || rect->Width() != 300) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rect = windows.WindowRect(window);
  }
  ASSERT_TRUE(rect);
  EXPECT_EQ(*rect, Bounds(100, 50, 300, rect->Height()));
  EXPECT_EQ(rect, DrawnArea());

  // The same window, as the program's own, is no foreground window.
  EXPECT_EQ(SwayWindowQuery(socket_, terminal).ForegroundWindow(), 0u);
  sway_->Stop(terminal);
  sway_->WaitFor({"sh", "-c", "! swaymsg -t get_tree | grep -q '\"app_id\": \"floating\"'"});
  EXPECT_FALSE(windows.WindowRect(window)) << "a window that is gone has no rectangle";
}

TEST_F(SwayWindowQueryTest, TiledWindowFillsTheOutput) {
  StartTerminal("tiled");
  SwayWindowQuery windows(socket_, ::getpid());
  const auto rect = windows.WindowRect(windows.ForegroundWindow());
  EXPECT_EQ(rect, Bounds(0, 0, 640, 480));
  EXPECT_EQ(rect, DrawnArea());
}

}  // namespace
}  // namespace snapdeck
