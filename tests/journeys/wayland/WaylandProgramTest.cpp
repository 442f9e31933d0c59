// The program on a real headless sway, run as sway's user from a copy anyone can start: in a
// Wayland session it takes the Wayland back end and Qt's Wayland platform even where DISPLAY
// names an X server (here one that does not exist), and its window is its own to the window
// query.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "desktop/wayland/SwayWindowQuery.h"
#include "tests/desktop/wayland/WaylandTestSupport.h"

namespace snapdeck {
namespace {

using namespace snapdeck::test;
namespace fs = std::filesystem;

TEST(WaylandProgram, AWaylandSessionGetsTheWaylandBackEndEvenWithDisplaySet) {
  SNAPDECK_REQUIRE_SWAY();
  SwayServer sway;
  const pid_t program = sway.Start(
      {"sh", "-c", "exec env DISPLAY=:9999 " + ProgramEnvironment() + " " + ProgramForAnyUser()},
      true);
  sway.WaitFor({"sh", "-c", "swaymsg -t get_tree | grep -q '\"app_id\": \"snapdeck\"'"});
  SwayWindowQuery windows(SwayWindowQuery::FindSocket(), ::getpid());
  const WindowId window = windows.ForegroundWindow();
  ASSERT_NE(window, 0u) << "the program's window has the focus\n" << sway.Log();
  EXPECT_EQ(SwayWindowQuery(SwayWindowQuery::FindSocket(), program).ForegroundWindow(), 0u)
      << "the program's own window is never its foreground window";
}

// How many windows the program has on the screen.
int ProgramWindows(const SwayServer& Sway) {
  const std::string tree = Sway.Run({"swaymsg", "-t", "get_tree"}).Output;
  int count = 0;
  for (auto at = tree.find("\"app_id\": \"snapdeck\""); at != std::string::npos;
       at = tree.find("\"app_id\": \"snapdeck\"", at + 1))
    ++count;
  return count;
}

// The window is in the tree before it has drawn, and a click that comes before its first frame
// reaches no button: waits (a minute at most) until the output shows something other than Before
// and has come to rest.
bool WaitUntilDrawn(const SwayServer& Sway, const TPicture& Before) {
  TPicture last = Before;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    usleep(100000);
    TPicture now = Grim(Sway, "HEADLESS-1");
    if (now != Before && now == last) return true;
    last = std::move(now);
  }
  return false;
}

// Without a portal sway gives programs no global keys: "Active Window" and "Free Selection"
// answer with a message (a second window of the program) and the main window stays.
TEST(WaylandProgram, ArmingModesWithoutGlobalKeysStayShownWithAMessage) {
  SNAPDECK_REQUIRE_SWAY("grim");
  SwayServer sway;
  sway.AddPointer();
  sway.AddKeyboard();
  const TPicture empty = Grim(sway, "HEADLESS-1");
  sway.Start(
      {"sh", "-c", "exec env DISPLAY=:9999 " + ProgramEnvironment() + " " + ProgramForAnyUser()},
      true);
  sway.WaitFor({"sh", "-c", "swaymsg -t get_tree | grep -q '\"app_id\": \"snapdeck\"'"});
  ASSERT_TRUE(WaitUntilDrawn(sway, empty)) << "the main window is never drawn\n" << sway.Log();
  // The main window fills the 640 x 480 output; its buttons sit in the bottom row.
  struct Button {
    const char* Name;
    int X;
  };
  for (const Button button : {Button{"Active Window", 54}, Button{"Free Selection", 146}}) {
    SCOPED_TRACE(button.Name);
    sway.Click(button.X, 455, 640, 480);
    sway.WaitFor(
        {"sh", "-c", "[ $(swaymsg -t get_tree | grep -c '\"app_id\": \"snapdeck\"') = 2 ]"});
    EXPECT_EQ(ProgramWindows(sway), 2) << "the message beside the main window";
    // Return closes the message; the main window is still there.
    sway.Type({"Return"});
    sway.WaitFor(
        {"sh", "-c", "[ $(swaymsg -t get_tree | grep -c '\"app_id\": \"snapdeck\"') = 1 ]"});
    EXPECT_EQ(ProgramWindows(sway), 1);
  }
}

// "Desktop" hides the window, grabs the output and shows the capture in the window: what the
// window shows at its top left is the background, not the window itself.
TEST(WaylandProgram, DesktopShowsTheOutputWithoutTheWindow) {
  SNAPDECK_REQUIRE_SWAY("grim");
  const TPicture background = Pattern(640, 480);
  // swaybg draws the picture a moment after sway starts: the grab must come after.
  const auto server = SwayShowing(background);
  SwayServer& sway = *server;
  sway.AddPointer();
  sway.Start({"sh", "-c", "exec env " + ProgramEnvironment() + " " + ProgramForAnyUser()}, true);
  sway.WaitFor({"sh", "-c", "swaymsg -t get_tree | grep -q '\"app_id\": \"snapdeck\"'"});
  ASSERT_TRUE(WaitUntilDrawn(sway, background)) << "the main window is never drawn\n" << sway.Log();
  // The window fills the output; "Desktop" is in its bottom row.
  sway.Click(233, 455, 640, 480);
  std::optional<TPoint> at;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!at && std::chrono::steady_clock::now() < deadline) {
    at = FindPicture(Grim(sway, "HEADLESS-1"), background, 63, 63);
    if (!at) usleep(20000);
  }
  EXPECT_TRUE(at) << "the window does not show the background's top left";
}

TEST(WaylandProgram, ForcedX11WithoutAnXServerSaysSo) {
  SNAPDECK_REQUIRE_SWAY();
  SwayServer sway;
  const auto result = sway.RunAsUser({"sh", "-c",
                                      "env -u DISPLAY " + ProgramEnvironment() + " " +
                                          ProgramForAnyUser() + " --backend x11 2>&1"},
                                     false);
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Output,
            "snapdeck: cannot open the X11 display; needs a Wayland or an X11 display "
            "(WAYLAND_DISPLAY, DISPLAY)\n");
}

}  // namespace
}  // namespace snapdeck
