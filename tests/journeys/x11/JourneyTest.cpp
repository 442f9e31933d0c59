// The program on a real X server, driven with xdotool as a user would drive it: captures of
// the desktop, of the active window and of a dragged selection, saved through the save dialog
// as BMP files and compared with independent grabs of the screen (decoded with Pillow).

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/harness/XServer.h"
#include "tests/journeys/x11/DesktopSupport.h"
#include "tests/journeys/x11/MainWindowClicks.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace snapdeck {
namespace {

namespace fs = std::filesystem;
using test::XServer;

using namespace test::clicks;

class Journey : public ::testing::Test {
 protected:
  void SetUp() override {
    SNAPDECK_REQUIRE_XVFB();
    fs::create_directories(dir / "home");
    server = std::make_unique<XServer>(options);
  }
  void TearDown() override { server.reset(); }

  // Starts the program with a home folder of its own, through Launcher when one is given;
  // returns its main window.
  std::string StartProgram(std::vector<std::string> launcher = {}) {
    launcher.insert(launcher.end(),
                    {"env", "--chdir=" + dir.string(), "HOME=" + (dir / "home").string(),
                     "XDG_CONFIG_HOME=" + (dir / "home" / ".config").string(), SNAPDECK_PROGRAM});
    server->Start(launcher);
    // A generous limit: on a loaded machine the first start of Qt can take a while.
    const auto shown = server->WaitFor(
        {"xdotool", "search", "--onlyvisible", "--name", "^Orvel Snapdeck$"}, 30000);
    if (shown.ExitCode != 0) throw std::runtime_error("the program shows no window");
    main = shown.Output.substr(0, shown.Output.find('\n'));
    ExpectMainWindow(main);
    // The window manager has placed the window and the program has drawn it before the first
    // click, which would otherwise land where the window was mapped first.
    WaitAtRest();
    mainEvents = std::make_unique<test::TWindowEvents>(main);
    return main;
  }
  // The program shows a message box, of the same caption, before its main window when the
  // hot key is taken at start: a window of the main window's width is the main window.
  void ExpectMainWindow(const std::string& window) {
    EXPECT_EQ(Geometry(window)[2], 553 * scale) << "not the main window: a message box at start?";
  }
  // The screen at rest, or the test fails.
  void WaitAtRest() {
    EXPECT_TRUE(test::WaitForScreenAtRest(*server)) << "the screen does not come to rest";
  }

  // The first visible window whose name matches, once there is one.
  std::string WaitVisible(const std::string& name) {
    const auto result =
        server->WaitFor({"xdotool", "search", "--onlyvisible", "--name", name}, 10000);
    EXPECT_EQ(result.ExitCode, 0) << "no visible window " << name;
    return result.Output.substr(0, result.Output.find('\n'));
  }
  // Waits for the window to be unmapped (or destroyed). The main window is hidden for only a
  // tenth of a second while "Desktop" grabs, too short a time for any poll of its state to be
  // sure to see; its UnmapNotify stays.
  static void WaitHidden(test::TWindowEvents& events, const std::string& name) {
    EXPECT_TRUE(events.WaitFor(test::TWindowEvents::Unmapped)) << name << " stays mapped";
  }
  void WaitMainHidden() { WaitHidden(*mainEvents, "the main window"); }
  // The overlay once it shows, watched from then on.
  std::string WaitOverlay() {
    const std::string overlay = WaitVisible("^Form2$");
    overlayEvents = std::make_unique<test::TWindowEvents>(overlay);
    return overlay;
  }
  void WaitOverlayHidden() { WaitHidden(*overlayEvents, "the overlay"); }
  // Keys reach the overlay only once it holds the keyboard, from its first paint on.
  void WaitOverlayHasTheKeys() {
    EXPECT_TRUE(test::WaitKeyboardGrabbedElsewhere()) << "the overlay does not take the keyboard";
  }
  // "Free Selection", then the hot key: the overlay shows the frozen screen. Returns a grab of
  // the screen as it was frozen, taken once the main window had gone.
  std::string FreezeForSelection() {
    Click(FreeSelectionX, ButtonRowY);
    WaitMainHidden();
    const std::string reference = GrabSettledScreen("reference");
    Key("ctrl+g");
    WaitOverlay();
    WaitAtRest();
    return reference;
  }
  // The main window is back and has drawn itself.
  void WaitMainShownAgain() {
    EXPECT_TRUE(mainEvents->WaitFor(test::TWindowEvents::Mapped))
        << "the main window is not mapped again";
    WaitAtRest();
  }

  // At (X, Y) of the main window's layout, which Qt's scale factor enlarges.
  void Click(int x, int y) {
    server->Run({"xdotool", "mousemove", "--sync", "--window", main, std::to_string(x * scale),
                 std::to_string(y * scale), "click", "1"});
  }
  void Key(const std::string& keys) { server->Run({"xdotool", "key", "--clearmodifiers", keys}); }
  void Type(const std::string& text) { server->Run({"xdotool", "type", "--delay", "20", text}); }
  static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  std::string GrabScreen(const std::string& name) {
    const std::string path = (dir / (name + ".png")).string();
    server->Run({"import", "-window", "root", path});
    return path;
  }
  // A grab of the screen once it has come to rest.
  std::string GrabSettledScreen(const std::string& name) {
    EXPECT_TRUE(test::WaitForScreenAtRest(*server))
        << "the screen does not come to rest for " << name;
    return GrabScreen(name);
  }

  // "Desktop", saved as desktop.bmp, and a grab of the screen taken while "Active Window"
  // waited for the hot key (the screen then shows what "Desktop" will grab): saved, reference.
  std::pair<std::string, std::string> DesktopCaptureAndReference() {
    Click(ActiveWindowX, ButtonRowY);
    WaitMainHidden();
    const std::string reference = GrabSettledScreen("reference");
    Key("ctrl+g");
    WaitMainShownAgain();
    Click(DesktopX, ButtonRowY);
    WaitMainHidden();
    WaitMainShownAgain();
    return {SaveAsBmp("desktop"), reference};
  }

  // "Save", a name typed into the dialog, the file type moved from JPEG to BMP, Enter.
  std::string SaveAsBmp(const std::string& name) {
    Click(SaveX, SaveY);
    return SaveInDialog(name, 1, "bmp");
  }

  // In the save dialog once it shows: the name typed, the file type moved down Steps places
  // in the list, Enter; the file written.
  std::string SaveInDialog(const std::string& name, int steps, const std::string& ext) {
    const std::string dialog = WaitVisible("^Save As");
    test::TWindowEvents dialogEvents(dialog);
    // Keys go to the dialog only once it has the focus and has drawn itself.
    EXPECT_TRUE(server->WaitActiveWindow(dialog)) << "the save dialog does not get the focus";
    WaitAtRest();
    // The dialog opens in the program's working folder, the test's folder, so the name alone
    // is typed. Were the completer of the name box to find a match for what is typed (a path
    // on its way through /tmp, or a file whose name starts like this one), it would open its
    // popup, which grabs the keyboard: keys that come while the program lags behind would go
    // to that popup, which swallows Down.
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_NE(entry.path().filename().string().front(), name.front())
          << "the completer would offer " << entry.path();
    Key("ctrl+a");
    Type(name);
    Key("Tab");
    for (int i = 0; i < steps; ++i) Key("Down");
    Key("Return");
    const fs::path file = dir / (name + "." + ext);
    for (int i = 0; i < 1000 && !fs::exists(file); ++i) Sleep(20);
    EXPECT_TRUE(fs::exists(file)) << file;
    WaitHidden(dialogEvents, "the save dialog");
    WaitAtRest();
    return file.string();
  }

  std::string Images(const std::vector<std::string>& args) {
    return test::JourneyImages(*server, args);
  }

  // Left, top, width, height of a window's client area as X reports it.
  std::vector<int> Geometry(const std::string& window) {
    const auto out = server->Run({"xwininfo", "-id", window}).Output;
    std::vector<int> g;
    for (const char* key :
         {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"}) {
      const auto at = out.find(key);
      g.push_back(at == std::string::npos ? -1 : std::stoi(out.substr(at + std::strlen(key))));
    }
    return g;
  }

  // Another client (xclip) takes the clipboard with Text. xclip serves it from a process of its
  // own that takes the selection after the command has returned: until it has, the clipboard
  // still gives what was there.
  void SetClipboardText(const std::string& text) {
    server->Run(
        {"sh", "-c", "printf %s \"$0\" | xclip -selection clipboard -i >/dev/null 2>&1", text});
    EXPECT_EQ(
        server
            ->WaitFor({"sh", "-c", "test \"$(xclip -selection clipboard -o 2>/dev/null)\" = \"$0\"",
                       text})
            .ExitCode,
        0)
        << "the clipboard does not give " << text;
  }

  int VisibleCount(const std::string& name) const {
    const auto out =
        server->Run({"xdotool", "search", "--onlyvisible", "--name", name}, false).Output;
    return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
  }

  test::XServerOptions options;
  // Qt's scale factor for the program (StartProgram's launcher sets QT_SCALE_FACTOR).
  int scale = 1;
  std::unique_ptr<XServer> server;
  std::unique_ptr<test::TWindowEvents> mainEvents;
  std::unique_ptr<test::TWindowEvents> overlayEvents;
  const test::TTempDir temp;
  const fs::path dir = temp.Path();
  std::string main;
};

TEST_F(Journey, DesktopCaptureEqualsAnIndependentGrab) {
  server->StartXterm("left", "60x20+0+0");
  StartProgram();
  const auto position = Geometry(main);
  const auto [saved, reference] = DesktopCaptureAndReference();
  EXPECT_EQ(Images({"diff", saved, reference}), "1920x1080 0");
  // Shown again where it was, and nothing of the run was stored in the home folder.
  EXPECT_EQ(Geometry(main), position);
  std::vector<std::string> stored;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "home")) {
    if (entry.is_regular_file()) stored.push_back(entry.path().string());
  }
  EXPECT_TRUE(stored.empty()) << stored.front();
}

// With Qt's scale factor 2 (a HiDPI setting) the window's layout doubles, but "Desktop" still
// captures the screen's own pixels, and a selection dragged from odd pixels is exact.
TEST_F(Journey, AtQtScaleFactorTwoDesktopIsPixelExact) {
  server->StartXterm("left", "60x20+0+0");
  scale = 2;
  StartProgram({"env", "QT_SCALE_FACTOR=2"});
  const auto [saved, reference] = DesktopCaptureAndReference();
  EXPECT_EQ(Images({"diff", saved, reference}), "1920x1080 0");
}

TEST_F(Journey, AtQtScaleFactorTwoFreeSelectionIsPixelExact) {
  server->StartXterm("left", "60x20+0+0");
  scale = 2;
  StartProgram({"env", "QT_SCALE_FACTOR=2"});
  const std::string frozen = FreezeForSelection();
  server->Run({"xdotool", "mousemove", "--sync", "101", "101", "mousedown", "1"});
  server->Run({"xdotool", "mousemove", "--sync", "160", "140"});
  server->Run({"xdotool", "mousemove", "--sync", "220", "180", "mouseup", "1"});
  WaitOverlayHidden();
  WaitMainShownAgain();
  const std::string selection = SaveAsBmp("selection");
  EXPECT_EQ(Images({"diff", selection, frozen, "101", "101", "120", "80"}), "120x80 0");
}

TEST_F(Journey, ActiveWindowWithNumLockOnCapturesTheFrontWindowsFrame) {
  const std::string xterm = std::to_string(server->StartXterm("front", "70x20+120+90"));
  StartProgram();
  Key("Num_Lock");
  Click(ActiveWindowX, ButtonRowY);
  WaitMainHidden();
  server->Activate(xterm);
  const std::string reference = GrabSettledScreen("reference");
  const auto frame = test::FrameGeometry(*server, xterm);
  Key("ctrl+g");
  WaitMainShownAgain();
  Key("Num_Lock");
  const std::string saved = SaveAsBmp("window");
  EXPECT_EQ(Images({"diff", saved, reference, std::to_string(frame[0]), std::to_string(frame[1]),
                    std::to_string(frame[2]), std::to_string(frame[3])}),
            std::to_string(frame[2]) + "x" + std::to_string(frame[3]) + " 0");
}

TEST_F(Journey, FreeSelectionCapturesTheDraggedRectangleOfTheFrozenPicture) {
  server->StartXterm("left", "60x20+0+0");
  StartProgram();
  const std::string reference = FreezeForSelection();
  server->Run({"xdotool", "mousemove", "--sync", "100", "100", "mousedown", "1"});
  server->Run({"xdotool", "mousemove", "--sync", "160", "140"});
  server->Run({"xdotool", "mousemove", "--sync", "219", "179"});
  // The dotted rectangle and its label come on the screen, not in the capture; the overlay
  // draws them once it has dealt with the moves.
  std::string dragging;
  for (int i = 0; i < 50 && (i == 0 || dragging == "1920x1080 0"); ++i) {
    Sleep(100);
    dragging = Images({"diff", GrabScreen("dragging"), reference});
  }
  EXPECT_NE(dragging, "1920x1080 0");
  server->Run({"xdotool", "mouseup", "1"});
  WaitOverlayHidden();
  WaitMainShownAgain();
  const std::string saved = SaveAsBmp("selection");
  EXPECT_EQ(Images({"diff", saved, reference, "100", "100", "120", "80"}), "120x80 0");
}

// The whole screen is frozen: a drag across the point where a frozen picture of 800 by 600
// pixels would end, (600, 400) to (1199, 899), captures what was on the screen, with none of the
// grey beyond such a picture.
TEST_F(Journey, ASelectionAnywhereOnTheScreenCapturesWhatWasThere) {
  server->StartXterm("left", "60x20+0+0");
  server->StartXterm("right", "60x20+900+500");
  StartProgram();
  const std::string reference = FreezeForSelection();
  server->Run({"xdotool", "mousemove", "--sync", "600", "400", "mousedown", "1"});
  server->Run({"xdotool", "mousemove", "--sync", "900", "650"});
  server->Run({"xdotool", "mousemove", "--sync", "1199", "899"});
  server->Run({"xdotool", "mouseup", "1"});
  WaitOverlayHidden();
  WaitMainShownAgain();
  const std::string saved = SaveAsBmp("wide");
  EXPECT_EQ(Images({"diff", saved, reference, "600", "400", "600", "500"}), "600x500 0");
}

// The editor from the main window: a rectangle dragged, a counter and a text placed with the
// mouse, saved through the save dialog as PNG. The file has the marks where they were drawn
// and the capture everywhere else.
TEST_F(Journey, EditMarksUpTheCaptureAndSavesItAsPNG) {
  server->StartXterm("left", "60x20+0+0");
  StartProgram();
  Click(DesktopX, ButtonRowY);
  WaitMainHidden();
  WaitMainShownAgain();
  const std::string capture = SaveAsBmp("capture");
  Key("ctrl+e");
  const std::string editor = WaitVisible("^Edit capture - Orvel Snapdeck$");
  test::TWindowEvents editorEvents(editor);
  EXPECT_TRUE(server->WaitActiveWindow(editor)) << "the editor does not get the focus";
  WaitAtRest();
  // Where the picture lies on the screen: the capture's top-left corner, found in a grab of
  // the editor's window.
  const auto window = Geometry(editor);
  const std::string found =
      Images({"find", GrabScreen("view"), capture, "0", "0", "96", "40", std::to_string(window[0]),
              std::to_string(window[1]), std::to_string(window[2]), std::to_string(window[3])});
  ASSERT_NE(found, "none") << "the editor does not show the capture at 1:1";
  const int ox = std::stoi(found);
  const int oy = std::stoi(found.substr(found.find(' ') + 1));
  const auto at = [&](int x, int y) {
    return std::vector<std::string>{std::to_string(ox + x), std::to_string(oy + y)};
  };
  const auto move = [&](int x, int y) {
    server->Run({"xdotool", "mousemove", "--sync", at(x, y)[0], at(x, y)[1]});
  };

  Key("r");
  move(200, 150);
  server->Run({"xdotool", "mousedown", "1"});
  move(300, 220);
  move(400, 300);
  server->Run({"xdotool", "mouseup", "1"});
  Key("n");
  move(500, 200);
  server->Run({"xdotool", "click", "1"});
  Key("t");
  move(600, 320);
  server->Run({"xdotool", "click", "1"});
  const std::string prompt = WaitVisible("^Text$");
  EXPECT_TRUE(server->WaitActiveWindow(prompt)) << "the text prompt does not get the focus";
  WaitAtRest();
  Type("Hi");
  Key("Return");
  EXPECT_TRUE(server->WaitActiveWindow(editor)) << "the editor does not come back";
  WaitAtRest();
  Key("ctrl+s");
  // The dialog opens on BMP, the type of the last save; PNG is two places down.
  const std::string edited = SaveInDialog("edited", 2, "png");
  EXPECT_TRUE(editorEvents.WaitFor(test::TWindowEvents::Unmapped)) << "the editor stays";

  // The marks: the rectangle's left band in its colour, its inside untouched, the badge and
  // the text drawn; nothing else changed.
  EXPECT_EQ(Images({"other", edited, "200", "150", "4", "150", "232", "32", "42"}), "0");
  EXPECT_EQ(Images({"within", edited, capture, "204", "154", "192", "142"}), "0");
  EXPECT_NE(Images({"within", edited, capture, "490", "190", "20", "20"}), "0");
  EXPECT_NE(Images({"within", edited, capture, "600", "320", "24", "20"}), "0");
  EXPECT_EQ(
      Images({"outside", edited, capture, "196,146,208,158", "481,181,38,38", "592,312,60,44"}),
      "0");
}

// Two monitors side by side, the primary one (1280x1024) on the right at 1920,0, over a
// wallpaper that differs from place to place.
class TwoMonitorJourney : public Journey {
 protected:
  void SetUp() override {
    SNAPDECK_REQUIRE_XORG_DUMMY();
    options.TwoMonitors = true;
    Journey::SetUp();
    test::SetWallpaper(*server, 3200, 1080);
  }
};

TEST_F(TwoMonitorJourney, DesktopCapturesThePrimaryMonitorWhereItLies) {
  StartProgram();
  const auto [saved, reference] = DesktopCaptureAndReference();
  EXPECT_EQ(Images({"diff", saved, reference, "1920", "0", "1280", "1024"}), "1280x1024 0");
}

TEST_F(TwoMonitorJourney, FreeSelectionFreezesThePrimaryMonitorAndCapturesThere) {
  StartProgram();
  const std::string reference = FreezeForSelection();
  EXPECT_EQ(Geometry(WaitVisible("^Form2$")), (std::vector<int>{1920, 0, 1280, 1024}));
  // From (80, 100) to (199, 179) of the primary monitor.
  server->Run({"xdotool", "mousemove", "--sync", "2000", "100", "mousedown", "1"});
  server->Run({"xdotool", "mousemove", "--sync", "2060", "140"});
  server->Run({"xdotool", "mousemove", "--sync", "2119", "179"});
  server->Run({"xdotool", "mouseup", "1"});
  WaitOverlayHidden();
  WaitMainShownAgain();
  const std::string saved = SaveAsBmp("selection");
  EXPECT_EQ(Images({"diff", saved, reference, "2000", "100", "120", "80"}), "120x80 0");
}

// Whether a compositing manager holds the screen's _NET_WM_CM_S0 selection.
bool CompositorRuns() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  bool owned = false;
  if (xcb_connection_has_error(connection) == 0) {
    const char name[] = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (atom != nullptr) {
      xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
          connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
      owned = owner != nullptr && owner->owner != XCB_NONE;
      std::free(owner);
    }
    std::free(atom);
  }
  xcb_disconnect(connection);
  return owned;
}

// Xvfb with a wallpaper and picom fading windows in and out (slowly: 3% every 10 ms), without a
// window manager (openbox destroys a hidden window's frame, which picom then does not fade).
class CompositedJourney : public Journey {
 protected:
  void SetUp() override {
    options.WindowManager = false;
    Journey::SetUp();
    if (IsSkipped()) return;
    test::SetWallpaper(*server, 1920, 1080);
    server->Start({"picom", "--backend", "xrender", "--fading", "--fade-in-step", "0.03",
                   "--fade-out-step", "0.03", "--fade-delta", "10", "--config", "/dev/null"});
    for (int i = 0; i < 500 && !CompositorRuns(); ++i) Sleep(20);
    ASSERT_TRUE(CompositorRuns()) << "picom does not start";
  }
};

// The main window stands at the top-left corner, so its capture view, which shows the top-left
// of the capture (520 by 300 pixels of it clear of the scroll bars), shows what was under the
// window when "Desktop" grabbed: the wallpaper, not a fading picture of the window itself.
TEST_F(CompositedJourney, DesktopCaptureHoldsNothingOfTheFadingMainWindow) {
  const std::string reference = GrabSettledScreen("reference");
  StartProgram();
  server->Run({"xdotool", "windowmove", "--sync", main, "0", "0"});
  const auto client = Geometry(main);
  // The window has faded in fully (picom does not fade out a window that is still fading in).
  EXPECT_TRUE(test::WaitForScreenAtRest(*server, "520x300+0+0"));
  Click(DesktopX, ButtonRowY);
  WaitMainHidden();
  WaitMainShownAgain();
  ASSERT_EQ(Geometry(main), client);
  // The rest of the window may hold a blinking text cursor: only the view is waited for.
  const std::string crop = "520x300+" + std::to_string(client[0]) + "+" + std::to_string(client[1]);
  EXPECT_TRUE(test::WaitForScreenAtRest(*server, crop)) << "the view does not come to rest";
  const std::string after = GrabScreen("after");
  const std::string view = (dir / "view.png").string();
  server->Run({"convert", after, "-crop", crop, "+repage", view});
  EXPECT_EQ(Images({"diff", view, reference, "0", "0", "520", "300"}), "520x300 0");
}

TEST_F(Journey, EscapeInTheOverlayGivesNoCaptureAndTheMainWindowBack) {
  StartProgram();
  Click(FreeSelectionX, ButtonRowY);
  WaitMainHidden();
  Key("ctrl+g");
  WaitOverlay();
  WaitOverlayHasTheKeys();
  WaitAtRest();
  Key("Escape");
  WaitOverlayHidden();
  WaitMainShownAgain();
  // The capture view is still empty: clBtnFace all over.
  const auto client = Geometry(main);
  const std::string screen = GrabSettledScreen("after");
  EXPECT_EQ(Images({"other", screen, std::to_string(client[0]), std::to_string(client[1]), "553",
                    "328", "240", "240", "240"}),
            "0");
}

TEST_F(Journey, ClosingFromTheTitleBarOrWithExitReleasesTheHotKey) {
  StartProgram();
  server->Activate(main);
  Key("alt+F4");
  WaitMainHidden();
  // A second run gets Ctrl+G without a word: the first one ended, or at least let the key go,
  // rather than living on hidden with it.
  // A refusal would come as a box before the main window, which StartProgram tells from the
  // main window.
  StartProgram();
  EXPECT_EQ(VisibleCount("^Orvel Snapdeck$"), 1);
  Click(SaveX, ExitY);
  WaitMainHidden();
  StartProgram();
  EXPECT_EQ(VisibleCount("^Orvel Snapdeck$"), 1);
}

TEST_F(Journey, AHotKeyHeldByAnotherClientIsReported) {
  // A first instance holds Ctrl+G and then takes Ctrl+K through its lists.
  const std::string first = StartProgram();
  server->Run({"xdotool", "windowmove", "--sync", first, "0", "0"});
  WaitAtRest();
  Click(ModifierListX, ListY);
  Key("Escape");
  Key("ctrl+a");
  Type("c");
  Click(LetterListX, ListY);
  Key("Escape");
  Key("ctrl+a");
  Type("k");
  // The key is registered as the list's text changes; the list has drawn the change after.
  WaitAtRest();

  // A second instance gets Ctrl+G at start, but Ctrl+K is taken.
  server->Start({"env", "HOME=" + (dir / "home").string(), SNAPDECK_PROGRAM});
  std::string second;
  for (int i = 0; i < 250 && second.empty(); ++i) {
    const auto out =
        server->Run({"xdotool", "search", "--onlyvisible", "--name", "^Orvel Snapdeck$"}, false)
            .Output;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line != first) second = line;
    }
    if (second.empty()) Sleep(20);
  }
  ASSERT_FALSE(second.empty());
  main = second;
  // Were Ctrl+G refused, its box would have come before the main window.
  ExpectMainWindow(second);
  EXPECT_EQ(VisibleCount("^Orvel Snapdeck$"), 2) << "the second instance did not get Ctrl+G";
  WaitAtRest();
  Click(ModifierListX, ListY);
  Key("Escape");
  Key("ctrl+a");
  Type("c");
  Click(LetterListX, ListY);
  Key("Escape");
  Key("ctrl+a");
  Type("k");
  // The refusal comes as a message box of the second instance ("Unable to assign Ctrl-K as
  // hotkey.", as its screenshot shows; the text itself is checked by the window tests), and
  // Enter dismisses it.
  for (int i = 0; i < 250 && VisibleCount("^Orvel Snapdeck$") < 3; ++i) Sleep(20);
  EXPECT_EQ(VisibleCount("^Orvel Snapdeck$"), 3);
  Key("Return");
  for (int i = 0; i < 250 && VisibleCount("^Orvel Snapdeck$") > 2; ++i) Sleep(20);
  EXPECT_EQ(VisibleCount("^Orvel Snapdeck$"), 2);
}

// What the clipboard offers as Type, written to a file of the test's folder, once its owner
// lists Type among its targets (xclip itself would hand out its text for any type); empty when
// that does not happen within 10 s.
std::string Paste(const XServer& server, const fs::path& dir, const std::string& type) {
  for (int i = 0; i < 500; ++i) {
    const auto targets =
        server.Run({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}, false).Output;
    if (("\n" + targets).find("\n" + type + "\n") != std::string::npos) {
      const std::string path = (dir / ("pasted-" + type.substr(type.find('/') + 1))).string();
      server.Run({"sh", "-c", "xclip -selection clipboard -t " + type + " -o > '" + path + "'"});
      return path;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

TEST_F(Journey, CopyPutsTheCaptureOnTheClipboardAsPngAndBmp) {
  server->StartXterm("left", "60x20+0+0");
  StartProgram();
  // Nothing to copy before the first capture: Ctrl+C leaves the clipboard to the text another
  // client put there (the menu's Copy is disabled until then).
  SetClipboardText("before");
  server->Run({"xdotool", "windowactivate", "--sync", main});
  Key("ctrl+c");

  Click(ActiveWindowX, ButtonRowY);
  WaitMainHidden();
  const std::string reference = GrabSettledScreen("reference");
  Key("ctrl+g");
  WaitMainShownAgain();
  EXPECT_EQ(server->Run({"xclip", "-selection", "clipboard", "-o"}).Output, "before");
  Click(DesktopX, ButtonRowY);
  WaitMainHidden();
  WaitMainShownAgain();

  Key("ctrl+c");
  std::string png = Paste(*server, dir, "image/png");
  ASSERT_FALSE(png.empty()) << "no image/png on the clipboard";
  EXPECT_EQ(server->Run({"pngcheck", "-q", png}, false).ExitCode, 0);
  EXPECT_EQ(Images({"diff", png, reference}), "1920x1080 0");
  const std::string bmp = Paste(*server, dir, "image/bmp");
  ASSERT_FALSE(bmp.empty()) << "no image/bmp on the clipboard";
  EXPECT_EQ(Images({"diff", bmp, reference}), "1920x1080 0");

  // The context menu's "Copy", once another client has taken the clipboard.
  SetClipboardText("other");
  server->Run({"xdotool", "mousemove", "--sync", "--window", main, "100", "100", "click", "3"});
  Key("Down");
  Key("Return");
  png = Paste(*server, dir, "image/png");
  ASSERT_FALSE(png.empty()) << "the menu's Copy put no image/png on the clipboard";
  EXPECT_EQ(Images({"diff", png, reference}), "1920x1080 0");
}

// Arming a capture shows which key to press, through a notification service on a session bus
// of the test's own; the hot key takes the hint down. The overlay is captioned "Form2" alone.
TEST_F(Journey, ArmingShowsTheKeyToPressAndTheOverlayIsCaptionedAlone) {
  const std::string log = (dir / "notifications.log").string();
  // A session bus of the test's own, started and ended by the harness like every client.
  const std::string bus = (dir / "bus").string();
  server->Start({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus});
  for (int i = 0; i < 500 && !fs::exists(bus); ++i) Sleep(20);
  ASSERT_TRUE(fs::exists(bus)) << "the session bus did not start";
  StartProgram({"env", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus, "/usr/bin/python3",
                SNAPDECK_SOURCE_DIR "/tests/journeys/x11/notification_standin.py", log});
  auto waitForLine = [&](const std::string& text) {
    std::string all;
    for (int i = 0; i < 500; ++i) {
      all = test::ReadFileText(log);
      if (all.find(text) != std::string::npos) return true;
      Sleep(20);
    }
    ADD_FAILURE() << "no \"" << text << "\" in the notifications:\n" << all;
    return false;
  };
  Click(ActiveWindowX, ButtonRowY);
  WaitMainHidden();
  // A hint that stays until the capture ends (expire timeout 0), then is closed.
  waitForLine(
      "Notify 0 Orvel Snapdeck|Orvel Snapdeck|Press Ctrl+G to capture the window in front|expire "
      "0");
  Key("ctrl+g");
  WaitMainShownAgain();
  waitForLine("Close 1");

  const std::string overlay = [&] {
    Click(FreeSelectionX, ButtonRowY);
    WaitMainHidden();
    waitForLine("|Press Ctrl+G to freeze the screen for a selection|expire 0");
    Key("ctrl+g");
    return WaitOverlay();
  }();
  // The hot key ended the arming: its hint is closed too, the last call.
  waitForLine("for a selection|expire 0\nClose ");
  EXPECT_EQ(server->Run({"xprop", "-id", overlay, "_NET_WM_NAME"}).Output,
            "_NET_WM_NAME(UTF8_STRING) = \"Form2\"\n");
  WaitOverlayHasTheKeys();
  Key("Escape");
  WaitOverlayHidden();
  WaitMainShownAgain();
  constexpr int ExitY = 329 + 40 + 12;
  Click(SaveX, ExitY);
  WaitMainHidden();
}

// A clipboard manager takes the capture over when the program ends (CLIPBOARD_MANAGER and
// SAVE_TARGETS), so a paste after exit still gives it.
TEST_F(Journey, AClipboardManagerKeepsTheCaptureAfterExit) {
  const std::string log = (dir / "manager.log").string();
  auto logHas = [&](const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      const std::string all = test::ReadFileText(log);
      if (all.find(text) != std::string::npos) return true;
      Sleep(20);
    }
    return false;
  };
  server->Start({SNAPDECK_CLIPBOARD_MANAGER, log});
  ASSERT_TRUE(logHas("ready"));
  server->StartXterm("left", "60x20+0+0");
  StartProgram();
  const auto [saved, reference] = DesktopCaptureAndReference();
  Key("ctrl+c");
  ASSERT_FALSE(Paste(*server, dir, "image/png").empty());
  constexpr int ExitY = 329 + 40 + 12;
  Click(SaveX, ExitY);
  WaitMainHidden();
  ASSERT_TRUE(logHas("saved 2")) << "the manager was not handed both images";
  const std::string png = Paste(*server, dir, "image/png");
  ASSERT_FALSE(png.empty());
  EXPECT_EQ(Images({"diff", png, reference}), "1920x1080 0");
  EXPECT_EQ(Images({"diff", Paste(*server, dir, "image/bmp"), reference}), "1920x1080 0");
}

}  // namespace
}  // namespace snapdeck
