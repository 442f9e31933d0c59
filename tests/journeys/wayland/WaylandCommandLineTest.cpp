// The command-line captures on a real headless sway, the program run as sway's user from a copy
// anyone can start: each capture, decoded by Pillow, equals grim's picture of the same part of
// the screen; the foreground window is the terminal's rectangle with its frame; select is
// dragged with a virtual pointer (sway's IPC cursor commands send no pointer frame, and Qt
// acts on a pointer's events only at the frame).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "tests/desktop/wayland/WaylandTestSupport.h"

namespace snapdeck {
namespace {

using namespace snapdeck::testing;
namespace fs = std::filesystem;

// Succeeds when the tree on standard input holds a full-screen window of the program.
constexpr const char* kOverlayShown =
    "/usr/bin/python3 -c 'import json, sys\n"
    "def walk(n):\n"
    "  yield n\n"
    "  for c in n.get(\"nodes\", []) + n.get(\"floating_nodes\", []): yield from walk(c)\n"
    "sys.exit(0 if any(n.get(\"app_id\") == \"snapdeck\" and n.get(\"fullscreen_mode\") == 1"
    " and n.get(\"visible\") for n in walk(json.load(sys.stdin))) else 1)'";

class WaylandCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    SNAPDECK_REQUIRE_SWAY("grim", "foot");
    const std::string png =
        (fs::temp_directory_path() / ("snapdeck-cli-" + std::to_string(::getpid()) + ".png"))
            .string();
    WritePng(background_, png);
    sway_ = std::make_unique<SwayServer>(SwayOptions{
        .Background = png,
        .Config = "for_window [app_id=\"floating\"] floating enable, resize set 300 200, "
                  "move position 120 60\n"});
    fs::remove(png);
    // The screen shows the background once swaybg has drawn it.
    for (int i = 0; i < 1000 && Grim(*sway_, "HEADLESS-1") != background_; ++i) usleep(20000);
  }

  // Runs `snapdeck ARGS FILE` in the runtime folder (which sway's user may write) and returns
  // the picture it wrote, after checking its exit status 0 and empty standard error.
  TPicture Capture(const std::string& Args, const std::string& Name = "shot.png") {
    const std::string file = sway_->RuntimeDir() + "/" + Name;
    const auto result = sway_->RunAsUser(
        {"sh", "-c",
         ProgramEnvironment() + " " + ProgramForAnyUser() + " " + Args + " " + file + " 2>&1"},
        false);
    EXPECT_EQ(result.ExitCode, 0) << Args << ": " << result.Output;
    EXPECT_EQ(result.Output, "") << Args;
    if (!fs::exists(file)) return {};
    TPicture picture = ReadWithPillow(file);
    fs::remove(file);
    return picture;
  }

  const TPicture background_ = Pattern(640, 480);
  std::unique_ptr<SwayServer> sway_;
};

TEST_F(WaylandCommandLine, ScreenCapturesEqualGrim) {
  sway_->Msg("create_output");
  sway_->Msg("output HEADLESS-2 resolution 320x240 position 640 100");
  // swaybg centres the picture on the new output a moment after it appears.
  const TPicture second = Crop(background_, 160, 120, 320, 240);
  for (int i = 0; i < 1000 && Grim(*sway_, "HEADLESS-2") != second; ++i) usleep(20000);
  const TPicture whole = Grim(*sway_);
  struct Case {
    const char* Args;
    TPicture Expected;
  };
  const Case cases[] = {
      {"desktop", background_},
      {"screen all", whole},
      {"screen HEADLESS-2", second},
      {"screen 1", second},
      {"region 600,90,100x50", Crop(whole, 600, 90, 100, 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    EXPECT_EQ(FirstDifference(Capture(c.Args), c.Expected), "");
  }
  // The primary screen is the output that sway reports focused.
  sway_->Msg("focus output HEADLESS-2");
  EXPECT_EQ(FirstDifference(Capture("desktop"), second), "") << "desktop on the focused output";
  sway_->Msg("focus output HEADLESS-1");
  // The BMP writer gets the same pixels.
  EXPECT_EQ(FirstDifference(Capture("desktop", "shot.bmp"), background_), "");
}

// With --pointer the compositor draws the pointer into the copy: the capture is the background
// but for the pointer's picture where it stands.
TEST_F(WaylandCommandLine, PointerIsDrawnWhereItStands) {
  sway_->AddPointer();
  sway_->Msg("seat seat0 cursor set 320 240");
  const TPicture shot = Capture("--pointer desktop");
  ASSERT_EQ(shot.Width, 640);
  int changed = 0;
  for (int y = 0; y < shot.Height; ++y)
    for (int x = 0; x < shot.Width; ++x) {
      if (shot.At(x, y) == background_.At(x, y)) continue;
      ++changed;
      EXPECT_TRUE(x >= 288 && x < 352 && y >= 208 && y < 272)
          << x << "," << y << " is away from the pointer";
      if (::testing::Test::HasFailure()) return;
    }
  EXPECT_GT(changed, 0) << "no pointer in the capture";
}

TEST_F(WaylandCommandLine, WindowIsTheFocusedTerminalWithItsFrame) {
  sway_->Start({"foot", "--app-id=floating", "sleep", "600"}, true);
  sway_->WaitFor({"sh", "-c", "swaymsg -t get_tree | grep -q '\"app_id\": \"floating\"'"});
  // The terminal drawn: the screen has stopped changing.
  TPicture shown = Grim(*sway_, "HEADLESS-1");
  for (int i = 0; i < 200; ++i) {
    usleep(100000);
    TPicture now = Grim(*sway_, "HEADLESS-1");
    if (now == shown && now != background_) break;
    shown = std::move(now);
  }
  const TPicture window = Capture("window");
  ASSERT_EQ(window.Width, 300);
  EXPECT_EQ(FirstDifference(window, Crop(shown, 120, 60, 300, window.Height)), "");
  EXPECT_EQ(window.Height, 200) << "the container's 200 rows, title bar included";
}

TEST_F(WaylandCommandLine, SelectTakesTheDraggedRectangleOfTheFrozenScreen) {
  sway_->AddPointer();
  sway_->AddKeyboard();
  // sway draws the pointer into the output, so the frozen picture holds it: out of the way.
  sway_->Msg("seat seat0 cursor set 639 479");
  const std::string file = sway_->RuntimeDir() + "/selection.png";
  const pid_t program = sway_->Start(
      {"sh", "-c",
       "exec env " + ProgramEnvironment() + " " + ProgramForAnyUser() + " select " + file},
      true);
  // The overlay covers the output; then the drag from (100, 100) to (199, 149).
  ASSERT_EQ(
      sway_->WaitFor({"sh", "-c", "swaymsg -t get_tree | " + std::string(kOverlayShown)}).ExitCode,
      0)
      << "the overlay did not cover the output\n"
      << sway_->Log();
  sway_->Drag(100, 100, 199, 149, 640, 480);
  for (int i = 0; i < 1000 && !fs::exists(file); ++i) usleep(20000);
  ASSERT_TRUE(fs::exists(file)) << sway_->Log();
  sway_->Stop(program);
  EXPECT_EQ(FirstDifference(ReadWithPillow(file), Crop(background_, 100, 100, 100, 50)), "");
}

}  // namespace
}  // namespace snapdeck
