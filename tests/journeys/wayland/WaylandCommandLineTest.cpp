// The command-line captures on a real headless sway, the program run as sway's user from a copy
// anyone can start: each capture, decoded by Pillow, equals grim's picture of the same part of
// the screen; the foreground window is the terminal's rectangle with its frame; select is
// dragged with a virtual pointer (sway's IPC cursor commands send no pointer frame, and Qt
// acts on a pointer's events only at the frame).

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/desktop/wayland/WaylandTestSupport.h"
#include "tests/support/ProcessState.h"
#include "tests/support/TestSupport.h"

namespace snapdeck {
namespace {

using namespace snapdeck::test;
namespace fs = std::filesystem;

// Succeeds when the tree on standard input holds a full-screen window of the program.
constexpr const char* kOverlayShown =
    "/usr/bin/python3 -c 'import json, sys\n"
    "def walk(n):\n"
    "  yield n\n"
    "  for c in n.get(\"nodes\", []) + n.get(\"floating_nodes\", []): yield from walk(c)\n"
    "sys.exit(0 if any(n.get(\"app_id\") == \"snapdeck\" and n.get(\"fullscreen_mode\") == 1"
    " and n.get(\"visible\") for n in walk(json.load(sys.stdin))) else 1)'";

// Succeeds when the tree on standard input has the tiled terminal focused.
constexpr const char* kTiledFocused =
    "/usr/bin/python3 -c 'import json, sys\n"
    "def walk(n):\n"
    "  yield n\n"
    "  for c in n.get(\"nodes\", []) + n.get(\"floating_nodes\", []): yield from walk(c)\n"
    "sys.exit(0 if any(n.get(\"app_id\") == \"tiled\" and n.get(\"focused\")"
    " for n in walk(json.load(sys.stdin))) else 1)'";

class WaylandCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    SNAPDECK_REQUIRE_SWAY("grim", "foot");
    sway_ = SwayShowing(background_,
                        {.Config = "for_window [app_id=\"floating\"] floating enable, resize set "
                                   "300 200, move position 120 60\n"});
  }

  // Runs `snapdeck ARGS FILE` in the runtime folder (which sway's user may write) and returns
  // the picture it wrote, after checking its exit status 0 and empty standard error.
  TPicture Capture(const std::string& Args, const std::string& Environment = "",
                   const std::string& Name = "shot.png") {
    const std::string file = sway_->RuntimeDir() + "/" + Name;
    const auto result = Run(Args + " " + file, Environment);
    EXPECT_EQ(result.ExitCode, 0) << Args << ": " << result.Output;
    EXPECT_EQ(result.Output, "") << Args;
    if (!fs::exists(file)) return {};
    TPicture picture = ReadWithPillow(file);
    fs::remove(file);
    return picture;
  }

  // Runs `snapdeck ARGS` as sway's user; standard error comes with standard output.
  // Environment: more words for env before the program ("-u NAME", "NAME=value").
  CommandResult Run(const std::string& Args, const std::string& Environment = "") {
    return sway_->RunAsUser({"sh", "-c",
                             "env " + Environment + " " + ProgramEnvironment() + " " +
                                 ProgramForAnyUser() + " " + Args + " 2>&1"},
                            false);
  }

  // Starts `snapdeck ARGS FILE`, waits until Ready succeeds (a shell command), kills sway and
  // expects the program to end with status 1, the one line for a compositor that went away,
  // and no file.
  void KillCompositorUnder(const std::string& Args, const std::string& Ready) {
    const std::string dir = sway_->RuntimeDir();
    const std::string file = dir + "/killed.png";
    sway_->Start(
        {"sh", "-c",
         ProgramEnvironment() + " " + ProgramForAnyUser() + " " + Args + " " + file + " 2>" + dir +
             "/errors & echo $! >" + dir + "/pid; wait $!; echo $? >" + dir + "/status"},
        true);
    ASSERT_EQ(sway_->WaitFor({"sh", "-c", Ready}).ExitCode, 0) << sway_->Log();
    sway_->KillServer();
    ASSERT_EQ(sway_->WaitFor({"test", "-s", dir + "/status"}).ExitCode, 0)
        << "the program goes on without its compositor";
    std::ifstream status(dir + "/status"), errors(dir + "/errors");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(status), {}), "1\n");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(errors), {}),
              "snapdeck: the Wayland compositor closed the connection\n");
    EXPECT_FALSE(fs::exists(file));
  }

  // The screen once it has stopped changing (a new window drawn): grim's pictures of Output
  // 100 ms apart agree.
  TPicture Drawn(const std::string& Output) {
    TPicture shown = Grim(*sway_, Output);
    for (int i = 0; i < 200; ++i) {
      usleep(100000);
      TPicture now = Grim(*sway_, Output);
      if (now == shown) break;
      shown = std::move(now);
    }
    return shown;
  }

  // grim's picture of Output once it has Width x Height pixels and has stopped changing:
  // after a change of an output swaybg draws the background anew.
  TPicture Settled(const std::string& Output, int Width, int Height) {
    TPicture shown = Grim(*sway_, Output);
    for (int i = 0; i < 500; ++i) {
      usleep(50000);
      TPicture now = Grim(*sway_, Output);
      if (now == shown && now.Width == Width && now.Height == Height) break;
      shown = std::move(now);
    }
    EXPECT_EQ(shown.Width, Width) << Output;
    EXPECT_EQ(shown.Height, Height) << Output;
    return shown;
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
  EXPECT_EQ(FirstDifference(Capture("desktop", "", "shot.bmp"), background_), "");
}

// The monitors that the shell completions offer after `screen` are the compositor's outputs.
TEST_F(WaylandCommandLine, ListMonitorsNamesTheOutputs) {
  sway_->Msg("create_output");
  for (int i = 0; i < 1000 && Run("--list-monitors").Output != "HEADLESS-1\nHEADLESS-2\n"; ++i)
    usleep(20000);
  const auto listed = Run("--list-monitors");
  EXPECT_EQ(listed.ExitCode, 0);
  EXPECT_EQ(listed.Output, "HEADLESS-1\nHEADLESS-2\n");
}

// One output at each scale and turned: every capture has the output's full pixel density and
// stands as the user sees it, pixel for pixel what grim gives. The modes make a layout of
// 640 x 480 units at each scale.
TEST_F(WaylandCommandLine, ScaledAndTurnedOutputEqualsGrim) {
  struct Setting {
    const char* Mode;
    const char* Scale;
    const char* Transform;
    int Width, Height;  // the output's pixels as shown
  };
  const Setting settings[] = {
      {"640x480", "1", "normal", 640, 480},       {"640x480", "1", "90", 480, 640},
      {"800x600", "1.25", "normal", 800, 600},    {"800x600", "1.25", "90", 600, 800},
      {"960x720", "1.5", "normal", 960, 720},     {"960x720", "1.5", "90", 720, 960},
      {"1280x960", "2", "normal", 1280, 960},     {"1280x960", "2", "90", 960, 1280},
      {"1280x960", "2", "flipped-90", 960, 1280}, {"1280x960", "2", "180", 1280, 960},
  };
  for (const Setting& setting : settings) {
    const std::string name =
        std::string(setting.Mode) + " scale " + setting.Scale + " " + setting.Transform;
    SCOPED_TRACE(name);
    sway_->Msg(std::string("output HEADLESS-1 resolution ") + setting.Mode + " scale " +
               setting.Scale + " transform " + setting.Transform);
    const TPicture shown = Settled("HEADLESS-1", setting.Width, setting.Height);
    // Inside the turned layout of 480 x 640 units too.
    const TPicture region = GrimRegion(*sway_, "100,100 200x120");
    struct Case {
      const char* Args;
      const TPicture& Expected;
    };
    const Case cases[] = {
        {"desktop", shown},
        {"screen 0", shown},
        {"screen all", shown},
        {"screen HEADLESS-1", shown},
        {"region 100,100,200x120", region},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Args);
      EXPECT_EQ(FirstDifference(Capture(c.Args), c.Expected), "");
    }
    if (HasFailure()) return;
  }
}

// An output of scale 2 beside one of scale 1: a capture that covers both is made at scale 2,
// the other output's pixels doubled into blocks; one that covers only the second is made at
// its own scale 1. The pictures of each output are grim's.
TEST_F(WaylandCommandLine, OutputsOfTwoScalesMeetAtTheHigherOne) {
  sway_->Msg("output HEADLESS-1 resolution 1280x960 scale 2");
  sway_->Msg("create_output");
  sway_->Msg("output HEADLESS-2 resolution 320x240 position 640 100 scale 1");
  for (const char* transform : {"normal", "90"}) {
    SCOPED_TRACE(transform);
    sway_->Msg(std::string("output HEADLESS-1 transform ") + transform);
    const bool turned = std::string(transform) == "90";
    const TPicture first = Settled("HEADLESS-1", turned ? 960 : 1280, turned ? 1280 : 960);
    const TPicture second = Settled("HEADLESS-2", 320, 240);
    // The layout: HEADLESS-1 of 640 x 480 units at (0, 0) (480 x 640 turned), HEADLESS-2 of
    // 320 x 240 at (640, 100); 960 x 640 units at most. Turned, a gap lies between the two.
    const int layoutHeight = turned ? 640 : 480;
    TPicture whole{1920, 2 * layoutHeight,
                   std::vector<std::uint32_t>(std::size_t(1920) * 2 * layoutHeight)};
    Paste(whole, first, 0, 0);
    Paste(whole, Enlarged(second, 2), 1280, 200);
    struct Case {
      const char* Args;
      TPicture Expected;
    };
    const Case cases[] = {
        {"screen all", whole},
        {"region 400,150,300x50", Crop(whole, 800, 300, 600, 100)},
        {"screen HEADLESS-2", second},
        {"region 700,150,100x50", GrimRegion(*sway_, "700,150 100x50")},
        {"desktop", first},
        {"region 100,100,200x100", GrimRegion(*sway_, "100,100 200x100")},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Args);
      EXPECT_EQ(FirstDifference(Capture(c.Args), c.Expected), "");
    }
    if (HasFailure()) return;
  }
}

// The compositor killed while the program waits for its delay and while the overlay is shown.
TEST_F(WaylandCommandLine, CompositorKilledDuringTheDelay) {
  KillCompositorUnder("--delay 60 desktop", WaitsInItsDelay(sway_->RuntimeDir() + "/pid"));
}

TEST_F(WaylandCommandLine, CompositorKilledDuringTheSelection) {
  KillCompositorUnder("select", "swaymsg -t get_tree | " + std::string(kOverlayShown));
}

// A capture that needs no window loads no toolkit on sway: the dynamic loader names every
// library it loads (LD_DEBUG=files), and none is Qt's or X11's, also where sway's IPC tells the
// focused window and output; one that copies to the clipboard becomes the window program, which
// does.
TEST_F(WaylandCommandLine, CapturesThatNeedNoWindowLoadNoToolkit) {
  sway_->Start({"foot", "--app-id=floating", "sleep", "600"}, true);
  sway_->WaitFor({"sh", "-c", "swaymsg -t get_tree | grep -q '\"app_id\": \"floating\"'"});
  const std::string dir = sway_->RuntimeDir();
  for (const std::string& args :
       std::vector<std::string>{"desktop " + dir + "/d.png", "region 0,0,8x8 " + dir + "/r.jpg",
                                "screen all " + dir + "/s.gif", "--pointer region 0,0,8x8 -",
                                "window " + dir + "/w.bmp", "--list-monitors"}) {
    const CommandResult result = Run(args, "LD_DEBUG=files");
    EXPECT_EQ(result.ExitCode, 0) << args;
    EXPECT_NE(result.Output.find("libwayland-client.so"), std::string::npos)
        << args << ": no loader trace";
    EXPECT_EQ(result.Output.find("libQt6"), std::string::npos) << args << " loads Qt";
    EXPECT_EQ(result.Output.find("libxcb"), std::string::npos) << args << " loads xcb";
  }
  const CommandResult copied =
      Run("--clipboard region 0,0,8x8 " + dir + "/c.png", "LD_DEBUG=files");
  EXPECT_EQ(copied.ExitCode, 0);
  EXPECT_NE(copied.Output.find("libQt6Gui"), std::string::npos);
}

// Without the screen-copy module beside it the program hands the capture to the window
// program, which reads the screen itself: the same picture, through Qt.
TEST_F(WaylandCommandLine, WithoutTheScreenCopyModuleTheWindowProgramCaptures) {
  const std::string file = sway_->RuntimeDir() + "/fallback.png";
  const CommandResult result =
      sway_->RunAsUser({"sh", "-c",
                        "env LD_DEBUG=files " + ProgramEnvironment() + " " +
                            ProgramWithoutScreenCopyModule() + " desktop " + file + " 2>&1"},
                       false);
  EXPECT_EQ(result.ExitCode, 0) << result.Output;
  EXPECT_NE(result.Output.find("libQt6Gui"), std::string::npos) << "not the window program";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(FirstDifference(ReadWithPillow(file), background_), "");
}

// --clipboard: the capture is the selection, as the PNG file's bytes and as a BMP (and the
// file's name), held by a
// process of the program after it has ended, until another client sets the selection; then
// that process is gone.
TEST_F(WaylandCommandLine, ClipboardHoldsTheCaptureUntilAnotherClientSetsIt) {
  SNAPDECK_REQUIRE_SWAY("wl-copy", "wl-paste");
  const std::string dir = sway_->RuntimeDir();
  const std::string file = dir + "/clip.png";
  const CommandResult copied = Run("--clipboard desktop " + file);
  ASSERT_EQ(copied.ExitCode, 0) << copied.Output;
  EXPECT_EQ(copied.Output, "");
  // The holder of this compositor's selection (other tests' holders may run beside it).
  const std::string holder =
      "for p in $(pgrep -f -- --hold-clipboard); do grep -qz "
      "'^XDG_RUNTIME_DIR=" +
      dir + "$' /proc/$p/environ && exit 0; done; exit 1";
  EXPECT_EQ(sway_->Run({"sh", "-c", holder}, false).ExitCode, 0) << "no holder";
  // The pictures first; the file's name may follow.
  EXPECT_EQ(
      sway_->RunAsUser({"wl-paste", "--list-types"}).Output.rfind("image/png\nimage/bmp\n", 0), 0u);
  std::ifstream written(file, std::ios::binary);
  EXPECT_EQ(sway_->RunAsUser({"wl-paste", "--type", "image/png"}).Output,
            std::string(std::istreambuf_iterator<char>(written), {}));
  sway_->RunAsUser({"sh", "-c", "wl-paste --type image/bmp >" + dir + "/clip.bmp"});
  EXPECT_EQ(FirstDifference(ReadWithPillow(dir + "/clip.bmp"), ReadWithPillow(file)), "");

  sway_->RunAsUser({"sh", "-c", "wl-copy hello </dev/null >/dev/null 2>&1"});
  EXPECT_EQ(sway_->WaitFor({"sh", "-c", "! { " + holder + "; }"}).ExitCode, 0)
      << "the holder outlives another client's selection";
  EXPECT_EQ(sway_->RunAsUser({"wl-paste"}).Output, "hello\n");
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

// On an output of scale 2 the window's rectangle (sway's, in the layout's units) is captured at
// the output's pixels, floating or tiled; a window moved off every output is refused.
TEST_F(WaylandCommandLine, WindowOnAScaledOutputAndOffEveryOutput) {
  sway_->Msg("output HEADLESS-1 resolution 1280x960 scale 2");
  Settled("HEADLESS-1", 1280, 960);
  sway_->Start({"foot", "--app-id=floating", "sleep", "600"}, true);
  sway_->WaitFor({"sh", "-c", "swaymsg -t get_tree | grep -q '\"app_id\": \"floating\"'"});
  Drawn("HEADLESS-1");
  EXPECT_EQ(FirstDifference(Capture("window"), GrimRegion(*sway_, "120,60 300x200")), "")
      << "floating";
  // A tiled terminal fills the output (no bar, no gaps); the floating one stays above it.
  sway_->Start({"foot", "--app-id=tiled", "sleep", "600"}, true);
  ASSERT_EQ(
      sway_->WaitFor({"sh", "-c", "swaymsg -t get_tree | " + std::string(kTiledFocused)}).ExitCode,
      0);
  const TPicture shown = Drawn("HEADLESS-1");
  EXPECT_EQ(FirstDifference(Capture("window"), shown), "") << "tiled";

  sway_->Msg("[app_id=\"floating\"] focus, move absolute position 5000 5000");
  const std::string file = sway_->RuntimeDir() + "/off.png";
  const CommandResult off = Run("window " + file);
  EXPECT_EQ(off.ExitCode, 1);
  EXPECT_EQ(off.Output,
            "snapdeck: the foreground window 5000,5000,300x200 lies on no monitor of the screen "
            "0,0,640x480\n");
  EXPECT_FALSE(fs::exists(file));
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
  // Without SWAYSOCK the program finds sway's socket in the runtime folder, as sway does; with
  // no socket there either it says what it lacks.
  EXPECT_EQ(FirstDifference(Capture("window", "-u SWAYSOCK"), window), "") << "without SWAYSOCK";
  const std::string file = sway_->RuntimeDir() + "/none.png";
  const CommandResult none =
      Run("window " + file, "-u SWAYSOCK WAYLAND_DISPLAY=" + sway_->RuntimeDir() + "/" +
                                sway_->WaylandDisplay() + " XDG_RUNTIME_DIR=/nonexistent");
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_NE(none.Output.find("SWAYSOCK"), std::string::npos) << none.Output;
  EXPECT_FALSE(fs::exists(file));
}

// The drag from (100, 100) to (199, 149) of the layout takes those 100 x 50 units of the
// frozen screen at the output's density; at scale 2 the overlay shows the frozen picture pixel
// for pixel. (At 1.5 Qt draws at 2 and sway scales it down: the picture shown is not exact,
// the capture is.)
TEST_F(WaylandCommandLine, SelectTakesTheDraggedRectangleOfTheFrozenScreen) {
  sway_->AddPointer();
  sway_->AddKeyboard();
  struct Setting {
    const char* Mode;
    const char* Scale;
    int Density;  // where the shown overlay is exact: its pixels a unit; else 0
  };
  const Setting settings[] = {{"640x480", "1", 1}, {"1280x960", "2", 2}, {"960x720", "1.5", 0}};
  for (const Setting& setting : settings) {
    SCOPED_TRACE(std::string("scale ") + setting.Scale);
    sway_->Msg(std::string("output HEADLESS-1 resolution ") + setting.Mode + " scale " +
               setting.Scale);
    // sway draws the pointer into the output, so the frozen picture holds it: out of the way.
    sway_->Msg("seat seat0 cursor set 639 479");
    const int pixels = 640 * (setting.Density > 0 ? setting.Density : 1);
    const TPicture before = Settled("HEADLESS-1", setting.Density > 0 ? pixels : 960,
                                    setting.Density > 0 ? pixels * 3 / 4 : 720);
    const TPicture expected = GrimRegion(*sway_, "100,100 100x50");
    const std::string file = sway_->RuntimeDir() + "/selection.png";
    const pid_t program = sway_->Start(
        {"sh", "-c",
         "exec env " + ProgramEnvironment() + " " + ProgramForAnyUser() + " select " + file},
        true);
    ASSERT_EQ(sway_->WaitFor({"sh", "-c", "swaymsg -t get_tree | " + std::string(kOverlayShown)})
                  .ExitCode,
              0)
        << "the overlay did not cover the output\n"
        << sway_->Log();
    if (setting.Density > 0) {
      // The overlay shows the frozen screen; the pointer's corner (its cross stands there) is
      // left out.
      const int corner = 32 * setting.Density;
      const auto masked = [&](TPicture picture) {
        Paste(picture,
              TPicture{corner, corner, std::vector<std::uint32_t>(std::size_t(corner * corner))},
              picture.Width - corner, picture.Height - corner);
        return picture;
      };
      TPicture shown = Grim(*sway_, "HEADLESS-1");
      for (int i = 0; i < 500 && masked(shown) != masked(before); ++i) {
        usleep(20000);
        shown = Grim(*sway_, "HEADLESS-1");
      }
      EXPECT_EQ(FirstDifference(masked(shown), masked(before)), "") << "the overlay as shown";
    }
    sway_->Drag(100, 100, 199, 149, 640, 480);
    for (int i = 0; i < 1000 && !fs::exists(file); ++i) usleep(20000);
    ASSERT_TRUE(fs::exists(file)) << sway_->Log();
    sway_->Stop(program);
    EXPECT_EQ(FirstDifference(ReadWithPillow(file), expected), "");
    fs::remove(file);
  }
}

// --edit on a capture of the output: the editor shows it, a rectangle is dragged and a counter
// placed with the virtual pointer, Ctrl+S writes the file with the marks where they were drawn
// and the output's pixels everywhere else. Also where the editor handles the keys and the drag
// late, in one go (a loaded machine; here it is stopped from before the first key until after
// the second): each key is still the key typed, so the drag draws the rectangle.
TEST_F(WaylandCommandLine, EditMarksUpTheCaptureBeforeItIsWritten) {
  sway_->AddPointer();
  sway_->AddKeyboard();
  const std::string dir = sway_->RuntimeDir();
  const std::string file = dir + "/marked.png";
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "the keys and the drag handled late" : "at once");
    // sway draws the pointer into the output, and so into the capture: out of the way, in the
    // corner that the comparisons leave out.
    sway_->Msg("seat seat0 cursor set 639 479");
    const auto outsideCorner = [](TPicture Picture) {
      Paste(Picture, TPicture{32, 32, std::vector<std::uint32_t>(32 * 32)}, 608, 448);
      return Picture;
    };
    for (int i = 0;
         i < 1000 && outsideCorner(Grim(*sway_, "HEADLESS-1")) != outsideCorner(background_); ++i)
      usleep(20000);
    // The editor is a window of widgets, whose libraries keep buffers to the end (some in a
    // plugin that is gone by then, out of reach of a suppression): a sanitizer build's leak
    // check would report them on stderr.
    sway_->Start({"sh", "-c",
                  "ASAN_OPTIONS=detect_leaks=0 " + ProgramEnvironment() + " " +
                      ProgramForAnyUser() + " --edit desktop " + file + " 2>" + dir +
                      "/errors & echo $! >" + dir + "/pid; wait $!; echo $? >" + dir + "/status"},
                 true);
    std::optional<TPoint> at;
    for (int i = 0; i < 3000 && !at; ++i) {
      at = FindPicture(Grim(*sway_, "HEADLESS-1"), background_, 63, 199);
      if (!at) usleep(20000);
    }
    ASSERT_TRUE(at) << "the editor does not show the capture at 1:1\n" << sway_->Log();
    Drawn("HEADLESS-1");
    const pid_t editor = std::stoi(ReadFileText(dir + "/pid"));
    if (late) ::kill(editor, SIGSTOP);
    sway_->Type({"r"});
    sway_->Drag(at->X + 100, at->Y + 150, at->X + 220, at->Y + 230, 640, 480);
    sway_->Type({"n"});
    if (late) ::kill(editor, SIGCONT);
    sway_->Click(at->X + 300, at->Y + 160, 640, 480);
    Drawn("HEADLESS-1");
    sway_->Type({"ctrl+s"});
    ASSERT_EQ(sway_->WaitFor({"test", "-s", dir + "/status"}).ExitCode, 0)
        << "the editor does not end\n"
        << sway_->Log();
    EXPECT_EQ(ReadFileText(dir + "/status"), "0\n");
    EXPECT_EQ(ReadFileText(dir + "/errors"), "");
    const TPicture marked = ReadWithPillow(file);
    fs::remove(dir + "/status");
    fs::remove(dir + "/pid");
    fs::remove(file);
    ASSERT_EQ(marked.Width, 640);
    // The rectangle's left band in the mark's colour, its inside and the rest untouched but for
    // the counter's badge.
    for (int y = 150; y < 230; ++y)
      for (int x = 100; x < 104; ++x) ASSERT_EQ(marked.At(x, y), 0xE8202Au) << x << ',' << y;
    TPicture expected = marked;
    Paste(expected, Crop(background_, 0, 0, 640, 480), 0, 0);
    const TPicture rectangle = Crop(marked, 96, 146, 128, 88);
    const TPicture badge = Crop(marked, 281, 141, 38, 38);
    EXPECT_NE(Crop(marked, 290, 150, 20, 20), Crop(background_, 290, 150, 20, 20));
    Paste(expected, rectangle, 96, 146);
    Paste(expected, Crop(background_, 104, 154, 112, 72), 104, 154);
    Paste(expected, badge, 281, 141);
    Paste(expected, Crop(marked, 608, 448, 32, 32), 608, 448);
    EXPECT_EQ(FirstDifference(marked, expected), "");
  }
}

}  // namespace
}  // namespace snapdeck
