// `snapdeck COMMAND FILE` on a real X server: each capture against an independent grab of the
// screen (import, decoded with Pillow), the bytes against the Save button's writers (run
// through snapdeck-convert on the same pixels), and every failure with its status, its one
// message and no file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/XServer.h"
#include "tests/journeys/x11/DesktopSupport.h"
#include "tests/support/ProcessState.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace snapdeck {
namespace {

namespace fs = std::filesystem;
using test::XServer;

struct Outcome {
  int Status = -1;
  std::string Output;  // standard output
  std::string Errors;  // standard error
};

class CommandLineX11 : public ::testing::Test {
 protected:
  void SetUp() override { SNAPDECK_REQUIRE_XVFB(); }

  void StartServer(const test::XServerOptions& options = {}) {
    server = std::make_unique<XServer>(options);
  }

  // Runs the program with Args; Prefix comes before it (such as env -u DISPLAY).
  Outcome Snapdeck(const std::vector<std::string>& args,
                   const std::vector<std::string>& prefix = {}) {
    const std::string errors = dir / "stderr";
    std::vector<std::string> command = prefix;
    command.insert(command.end(), {"sh", "-c", "exec \"$@\" 2>\"$0\"", errors, SNAPDECK_PROGRAM});
    command.insert(command.end(), args.begin(), args.end());
    const auto result = server->Run(command, false);
    Outcome outcome{result.ExitCode, result.Output, test::ReadFileText(errors)};
    fs::remove(errors);
    return outcome;
  }

  // The whole screen as import grabs it, once the screen is at rest.
  std::string Reference(const std::string& name = "reference.png") {
    EXPECT_TRUE(test::WaitForScreenAtRest(*server)) << "the screen does not come to rest";
    const std::string path = dir / name;
    server->Run({"import", "-window", "root", path});
    return path;
  }

  std::string Images(const std::vector<std::string>& args) {
    return test::JourneyImages(*server, args);
  }

  // Starts `snapdeck Args...` in the background; SelectStatus gives its status once it ends.
  void StartInBackground(const std::vector<std::string>& args) {
    // The overlay and the editor are widgets, and Qt's widgets open a D-Bus connection whose
    // library keeps a buffer to the end: the leak check of a sanitizer build would report it
    // on stderr.
    std::vector<std::string> command = {
        "env",
        "ASAN_OPTIONS=detect_leaks=0",
        "sh",
        "-c",
        "status=\"$1\"; errors=\"$2\"; shift 2; \"$0\" \"$@\" 2>\"$errors\"; echo $? >\"$status\"",
        SNAPDECK_PROGRAM,
        dir / "status",
        dir / "stderr"};
    command.insert(command.end(), args.begin(), args.end());
    server->Start(command);
  }
  // The editor's window once it shows and has the focus.
  void WaitEditor() {
    const auto shown = server->WaitFor(
        {"xdotool", "search", "--onlyvisible", "--name", "^Edit capture - Orvel Snapdeck$"}, 20000);
    ASSERT_EQ(shown.ExitCode, 0) << "no editor";
    ASSERT_TRUE(server->WaitActiveWindow(shown.Output.substr(0, shown.Output.find('\n'))))
        << "the editor does not get the focus";
    EXPECT_TRUE(test::WaitForScreenAtRest(*server)) << "the screen does not come to rest";
  }

  // Starts `snapdeck select File` and waits until its overlay is up and has the keyboard.
  void StartSelect(const std::string& file, bool edit = false) {
    StartInBackground(edit ? std::vector<std::string>{"--edit", "select", file}
                           : std::vector<std::string>{"select", file});
    const auto shown =
        server->WaitFor({"xdotool", "search", "--onlyvisible", "--name", "^Form2$"}, 20000);
    ASSERT_EQ(shown.ExitCode, 0) << "no selection overlay";
    ASSERT_TRUE(test::WaitKeyboardGrabbedElsewhere()) << "the overlay does not take the keyboard";
  }
  // The exit status of a program started in the background, once it has ended (it writes it to
  // the file "status"); its stderr (the file "stderr") in Errors.
  int SelectStatus(std::string& errors) {
    const std::string status = dir / "status";
    for (int i = 0; i < 2000 && test::ReadFileText(status).find('\n') == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string text = test::ReadFileText(status);
    errors = test::ReadFileText(dir / "stderr");
    fs::remove(status);
    fs::remove(dir / "stderr");
    return text.empty() ? -1 : std::stoi(text);
  }

  std::unique_ptr<XServer> server;
  test::TTempDir dir;
};

TEST_F(CommandLineX11, DesktopRegionAndScreenEqualAnIndependentGrab) {
  StartServer();
  server->StartXterm("left", "60x20+30+40");
  const std::string reference = Reference();
  const std::string desktop = dir / "desktop.bmp";
  const std::string all = dir / "all.bmp";
  const std::string first = dir / "first.BMP";
  const std::string region = dir / "region.bmp";
  ASSERT_EQ(Snapdeck({"desktop", desktop}).Status, 0);
  ASSERT_EQ(Snapdeck({"screen", "all", all}).Status, 0);
  ASSERT_EQ(Snapdeck({"screen", "0", first}).Status, 0);
  ASSERT_EQ(Snapdeck({"region", "20,30,300x200", region}).Status, 0);
  EXPECT_EQ(Images({"diff", desktop, reference}), "1920x1080 0");
  const std::string png = dir / "desktop.png";
  ASSERT_EQ(Snapdeck({"desktop", png}).Status, 0);
  EXPECT_EQ(Images({"diff", png, reference}), "1920x1080 0");
  EXPECT_EQ(Images({"diff", all, reference}), "1920x1080 0");
  EXPECT_EQ(Images({"diff", first, reference}), "1920x1080 0");
  EXPECT_EQ(Images({"diff", region, reference, "20", "30", "300", "200"}), "300x200 0");
  // The edge of the screen belongs to it.
  const std::string corner = dir / "corner.bmp";
  ASSERT_EQ(Snapdeck({"region", "1919,1079,1x1", corner}).Status, 0);
  EXPECT_EQ(Images({"diff", corner, reference, "1919", "1079", "1", "1"}), "1x1 0");
}

// Without FILE the capture goes to the pictures folder of the user directories under the
// capture's time, and its path is printed; so is a name with strftime sequences.
TEST_F(CommandLineX11, UnnamedCapturesGoToThePicturesFolderAndSayWhere) {
  StartServer({.WindowManager = false});
  const std::string reference = Reference();
  fs::create_directories(dir.Path() / "config");
  std::ofstream(dir.Path() / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Shots\"\n";
  const std::vector<std::string> env = {"env", "HOME=" + dir.Path().string(),
                                        "XDG_CONFIG_HOME=" + (dir / "config")};
  const Outcome first = Snapdeck({"desktop"}, env);
  ASSERT_EQ(first.Status, 0) << first.Errors;
  const std::string path = first.Output.substr(0, first.Output.find('\n'));
  EXPECT_EQ(first.Output, path + "\n");
  EXPECT_EQ(fs::path(path).parent_path(), dir.Path() / "Shots");
  EXPECT_EQ(fs::path(path).filename().string().substr(0, 9), "Snapdeck_");
  EXPECT_EQ(Images({"diff", path, reference}), "1920x1080 0");

  const Outcome expanded = Snapdeck({"region", "0,0,10x10", dir / "%Y.bmp"}, env);
  ASSERT_EQ(expanded.Status, 0) << expanded.Errors;
  const std::string year = expanded.Output.substr(expanded.Output.size() - 9, 4);
  EXPECT_EQ(expanded.Output, dir / (year + ".bmp") + "\n");
  EXPECT_TRUE(fs::exists(dir / (year + ".bmp")));
  const Outcome bad = Snapdeck({"desktop", dir / "%Q.png"}, env);
  EXPECT_EQ(bad.Status, 1);
  EXPECT_EQ(bad.Errors,
            "snapdeck: \"%Q\" in the file name is no strftime sequence (%% writes a percent "
            "sign)\n");
}

TEST_F(CommandLineX11, WindowCapturesTheActiveWindowWithItsFrame) {
  StartServer();
  server->StartXterm("back", "60x20+30+40");
  const std::string front = std::to_string(server->StartXterm("front", "70x20+120+90"));
  server->Run({"xdotool", "windowactivate", "--sync", front});
  const std::string reference = Reference();
  const auto frame = test::FrameGeometry(*server, front);
  const std::string file = dir / "window.bmp";
  ASSERT_EQ(Snapdeck({"window", file}).Status, 0);
  EXPECT_EQ(Images({"diff", file, reference, std::to_string(frame[0]), std::to_string(frame[1]),
                    std::to_string(frame[2]), std::to_string(frame[3])}),
            std::to_string(frame[2]) + "x" + std::to_string(frame[3]) + " 0");
}

TEST_F(CommandLineX11, TheBytesAreTheSaveButtonsForTheExtension) {
  StartServer();
  server->StartXterm("left", "60x20+30+40");
  ASSERT_TRUE(test::WaitForScreenAtRest(*server));
  const std::string bmp = dir / "c.bmp";
  ASSERT_EQ(Snapdeck({"region", "10,20,640x400", bmp}).Status, 0);
  // snapdeck-convert writes a 32-bit capture of those pixels with the Save button's writers.
  for (const std::string ext : {".jpg", ".JPEG", ".gif", ".png", ".Png"}) {
    SCOPED_TRACE(ext);
    const std::string ours = dir / ("c" + ext);
    const std::string saved = dir / ("saved" + ext);
    ASSERT_EQ(Snapdeck({"region", "10,20,640x400", ours}).Status, 0);
    server->Run({SNAPDECK_CONVERT, bmp, saved});
    EXPECT_EQ(test::ReadFileText(ours), test::ReadFileText(saved));
    EXPECT_FALSE(test::ReadFileText(ours).empty());
  }
  // "-" is PNG on standard output.
  const Outcome out = Snapdeck({"region", "10,20,640x400", "-"});
  EXPECT_EQ(out.Status, 0);
  EXPECT_EQ(out.Output, test::ReadFileText(dir / "c.png"));
  EXPECT_TRUE(out.Errors.empty());
}

TEST_F(CommandLineX11, FailuresExitWithOneAndOneMessageAndLeaveNoFile) {
  StartServer({.WindowManager = false});
  const std::string target = dir / "capture.bmp";
  // A FIFO and a device (through a link with an extension) as the FILE, in a folder of their
  // own (this one must stay empty).
  const test::TTempDir others;
  const std::string fifo = others / "capture.png", device = others / "full.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/full", device);
  const struct {
    std::vector<std::string> prefix;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, {"region", "1900,0,21x10", target}, "does not lie within the screen 0,0,1920x1080"},
      {{}, {"region", "-1,0,10x10", target}, "does not lie within the screen"},
      {{}, {"window", target}, "there is no foreground window to capture"},
      {{}, {"screen", "1", target}, "there is no monitor 1"},
      {{}, {"screen", "HDMI-9", target}, "there is no monitor named \"HDMI-9\""},
      {{}, {"desktop", dir / "capture.tiff"}, "cannot tell the type of"},
      {{}, {"desktop", dir / "missing/capture.bmp"}, "Cannot create file"},
      {{}, {"desktop", fifo}, "Cannot create file " + fifo + ": not a regular file"},
      {{}, {"desktop", device}, "Cannot create file " + device + ": not a regular file"},
      {{}, {"desktop", dir.Path().string() + "/"}, "cannot tell the type of"},
      {{}, {"region", "10,10,0x5", target}, "region takes X,Y,WxH"},
      {{}, {"--delay", "soon", "desktop", target}, "--delay takes seconds"},
      {{}, {"photo", target}, "unknown command \"photo\""},
      {{"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"}, {"desktop", target}, "neither is set"},
      {{"env", "DISPLAY=:9999"}, {"desktop", target}, "cannot open the X11 display"},
      {{}, {"--backend", "fax", "desktop", target}, "unknown back end \"fax\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome outcome = Snapdeck(c.args, c.prefix);
    EXPECT_EQ(outcome.Status, 1);
    EXPECT_EQ(outcome.Errors.rfind("snapdeck: ", 0), 0u) << outcome.Errors;
    EXPECT_NE(outcome.Errors.find(c.message), std::string::npos) << outcome.Errors;
    EXPECT_EQ(std::count(outcome.Errors.begin(), outcome.Errors.end(), '\n'), 1) << outcome.Errors;
    EXPECT_TRUE(outcome.Output.empty());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{}) << "a file was left";
  }
}

// Two monitors side by side, the primary one (DUMMY1, 1280x1024) on the right at 1920,0.
TEST_F(CommandLineX11, MonitorsOfADesktopWhosePrimaryMonitorIsOnTheRight) {
  SNAPDECK_REQUIRE_XORG_DUMMY();
  StartServer({.TwoMonitors = true});
  test::SetWallpaper(*server, 3200, 1080);
  const std::string monitors = server->Run({"xrandr", "--listmonitors"}).Output;
  ASSERT_NE(monitors.find(" 0: +*DUMMY1 1280/"), std::string::npos) << monitors;
  ASSERT_NE(monitors.find(" 1: +DUMMY0 1920/"), std::string::npos) << monitors;
  const std::string reference = Reference();
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> crop;  // x, y, w, h of the reference
  } cases[] = {
      {{"desktop"}, {"1920", "0", "1280", "1024"}},
      {{"screen", "0"}, {"1920", "0", "1280", "1024"}},
      {{"screen", "DUMMY1"}, {"1920", "0", "1280", "1024"}},
      {{"screen", "1"}, {"0", "0", "1920", "1080"}},
      {{"screen", "DUMMY0"}, {"0", "0", "1920", "1080"}},
      {{"screen", "all"}, {"0", "0", "3200", "1080"}},
      {{"region", "1900,1000,40x80"}, {"1900", "1000", "40", "80"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const std::string file = dir / ("capture" + std::to_string(n++) + ".bmp");
    std::vector<std::string> args = c.args;
    args.push_back(file);
    ASSERT_EQ(Snapdeck(args).Status, 0);
    std::vector<std::string> diff = {"diff", file, reference};
    diff.insert(diff.end(), c.crop.begin(), c.crop.end());
    EXPECT_EQ(Images(diff), c.crop[2] + "x" + c.crop[3] + " 0");
  }
  // Below the smaller monitor lies root window that no monitor shows: a region may take it.
  EXPECT_EQ(Snapdeck({"region", "3199,1079,1x1", dir / "gap.bmp"}).Status, 0);
  const Outcome beyond = Snapdeck({"region", "3199,0,2x1", dir / "beyond.bmp"});
  EXPECT_EQ(beyond.Status, 1);
  EXPECT_NE(beyond.Errors.find("0,0,3200x1080"), std::string::npos) << beyond.Errors;
}

TEST_F(CommandLineX11, SelectCapturesTheDraggedRectangleOrEndsWithTwoOnEscape) {
  StartServer();
  server->StartXterm("left", "60x20+30+40");
  const std::string reference = Reference();
  const std::string file = dir / "selection.png";
  StartSelect(file);
  // The whole monitor is frozen: a drag far beyond 800 by 600 still shows the frozen picture.
  server->Run({"xdotool", "mousemove", "--sync", "1000", "700", "mousedown", "1"});
  server->Run({"xdotool", "mousemove", "--sync", "1100", "760"});
  server->Run({"xdotool", "mousemove", "--sync", "1159", "779", "mouseup", "1"});
  std::string errors;
  EXPECT_EQ(SelectStatus(errors), 0) << errors;
  EXPECT_TRUE(errors.empty()) << errors;
  EXPECT_EQ(Images({"diff", file, reference, "1000", "700", "160", "80"}), "160x80 0");
  fs::remove(file);

  StartSelect(file);
  server->Run({"xdotool", "key", "Escape"});
  EXPECT_EQ(SelectStatus(errors), 2);
  EXPECT_TRUE(errors.empty()) << errors;
  EXPECT_FALSE(fs::exists(file));
}

// A client that holds the keyboard when the overlay first paints (a desktop's shortcut whose key
// is still down, a window manager's binding) only delays the overlay's grab: once the keyboard
// is free the overlay takes it, and Escape ends the selection.
TEST_F(CommandLineX11, SelectTakesTheKeyboardOnceAnotherClientLetsItGo) {
  StartServer();
  const std::string reference = Reference();
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> holder(xcb_connect(nullptr, nullptr),
                                                                      &xcb_disconnect);
  xcb_connection_t* c = holder.get();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_grab_keyboard_reply_t* held = xcb_grab_keyboard_reply(
      c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
      nullptr);
  ASSERT_TRUE(held != nullptr && held->status == XCB_GRAB_STATUS_SUCCESS);
  std::free(held);

  const std::string file = dir / "selection.png";
  StartInBackground({"select", file});
  ASSERT_EQ(
      server->WaitFor({"xdotool", "search", "--onlyvisible", "--name", "^Form2$"}, 20000).ExitCode,
      0)
      << "no selection overlay";
  // A drag draws its rectangle only after the overlay's first paint, where it asked for the
  // keyboard while this client held it.
  server->Run({"xdotool", "mousemove", "--sync", "100", "100", "mousedown", "1"});
  server->Run({"xdotool", "mousemove", "--sync", "200", "150"});
  std::string dragging = "1920x1080 0";
  for (int i = 0; i < 200 && dragging == "1920x1080 0"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string now = dir / "dragging.png";
    server->Run({"import", "-window", "root", now});
    dragging = Images({"diff", now, reference});
  }
  ASSERT_NE(dragging, "1920x1080 0") << "the overlay draws no rectangle";

  xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip
  EXPECT_TRUE(test::WaitKeyboardGrabbedElsewhere()) << "the overlay does not take the keyboard";
  server->Run({"xdotool", "key", "Escape"});
  std::string errors;
  EXPECT_EQ(SelectStatus(errors), 2) << errors;
  server->Run({"xdotool", "mouseup", "1"});
  EXPECT_FALSE(fs::exists(file));
}

// The X server killed while the program waits for its delay (once it has connected) and while
// its overlay is shown: status 1, the one line for a server that went away, no file.
TEST_F(CommandLineX11, ServerKilledDuringTheDelayOrTheSelectionEndsWithAMessage) {
  const std::string file = dir / "killed.png";
  const auto expectEnded = [&](const char* when) {
    server->KillServer();
    std::string errors;
    EXPECT_EQ(SelectStatus(errors), 1) << when;
    EXPECT_EQ(errors, "snapdeck: the X server closed the connection\n") << when;
    EXPECT_FALSE(fs::exists(file)) << when;
  };
  StartServer();
  server->Start({"env", "ASAN_OPTIONS=detect_leaks=0", "sh", "-c",
                 "\"$0\" --delay 60 desktop \"$1\" 2>\"$2\" & echo $! >\"$3\"; wait $!; "
                 "echo $? >\"$4\"",
                 SNAPDECK_PROGRAM, file, dir / "stderr", dir / "pid", dir / "status"});
  ASSERT_EQ(server->WaitFor({"sh", "-c", test::WaitsInItsDelay(dir / "pid")}, 20000).ExitCode, 0);
  expectEnded("during the delay");

  server.reset();  // the environment of the first server goes with it, before the next one's
  StartServer();
  StartSelect(file);
  expectEnded("during the selection");
}

TEST_F(CommandLineX11, EditWritesTheFileOnCtrlSAndLeavesItOnEscape) {
  StartServer();
  server->StartXterm("left", "60x20+30+40");
  const std::string file = dir / "shot.png";
  ASSERT_EQ(Snapdeck({"region", "0,0,400x300", file}).Status, 0);
  const std::vector<std::uint8_t> original = test::ReadFileBytes(file);
  std::string errors;

  StartInBackground({"edit", file});
  WaitEditor();
  server->Run({"xdotool", "key", "r", "Escape"});
  EXPECT_EQ(SelectStatus(errors), 2) << errors;
  EXPECT_TRUE(errors.empty()) << errors;
  EXPECT_EQ(test::ReadFileBytes(file), original);

  // From the keyboard alone: Enter puts a rectangle of 120 by 80 in the middle of the view.
  StartInBackground({"edit", file});
  WaitEditor();
  server->Run({"xdotool", "key", "r", "Return", "ctrl+s"});
  EXPECT_EQ(SelectStatus(errors), 0) << errors;
  EXPECT_TRUE(errors.empty()) << errors;
  const std::string before = dir / "before.png";
  test::WriteFileBytes(before, original);
  EXPECT_EQ(Images({"other", file, "140", "110", "4", "80", "232", "32", "42"}), "0");
  EXPECT_EQ(Images({"outside", file, before, "136,106,128,88"}), "0");

  // --edit on a selection: the editor comes up on the dragged rectangle before it is written.
  const std::string reference = Reference();
  const std::string part = dir / "part.bmp";
  StartSelect(part, true);
  server->Run({"xdotool", "mousemove", "--sync", "100", "100", "mousedown", "1"});
  server->Run({"xdotool", "mousemove", "--sync", "200", "150"});
  server->Run({"xdotool", "mousemove", "--sync", "259", "179", "mouseup", "1"});
  WaitEditor();
  EXPECT_FALSE(fs::exists(part));
  server->Run({"xdotool", "key", "ctrl+s"});
  EXPECT_EQ(SelectStatus(errors), 0) << errors;
  EXPECT_EQ(Images({"diff", part, reference, "100", "100", "160", "80"}), "160x80 0");
}

// With Qt's scale factor 2 (a HiDPI setting) the overlay still covers the screen pixel for
// pixel, and the selection is exact in the screen's pixels: also where the program handles the
// press only after the pointer has moved on (a loaded machine; here the program is stopped from
// before the press until after the next move).
TEST_F(CommandLineX11, SelectAtQtScaleFactorTwoIsPixelExact) {
  StartServer();
  server->StartXterm("left", "60x20+30+40");
  const std::string reference = Reference();
  const std::string file = dir / "selection.png";
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "the press handled late" : "at once");
    ::setenv("QT_SCALE_FACTOR", "2", 1);
    StartSelect(file);
    ::unsetenv("QT_SCALE_FACTOR");
    // The overlay drawn: the screen shows the frozen picture again, every pixel of it.
    const std::string shown = dir / "shown.png";
    std::string differing;
    for (int i = 0; i < 50; ++i) {
      server->Run({"import", "-window", "root", shown});
      differing = Images({"diff", shown, reference});
      if (differing == "1920x1080 0") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(differing, "1920x1080 0") << "the overlay as shown";
    const std::string overlay =
        server->Run({"xdotool", "search", "--onlyvisible", "--name", "^Form2$"}).Output;
    const pid_t pid = std::stoi(
        server->Run({"xdotool", "getwindowpid", overlay.substr(0, overlay.find('\n'))}).Output);
    server->Run({"xdotool", "mousemove", "--sync", "101", "51"});
    if (late) ::kill(pid, SIGSTOP);
    server->Run({"xdotool", "mousedown", "1", "mousemove", "--sync", "200", "120"});
    if (late) ::kill(pid, SIGCONT);
    server->Run({"xdotool", "mousemove", "--sync", "233", "140", "mouseup", "1"});
    std::string errors;
    EXPECT_EQ(SelectStatus(errors), 0) << errors;
    EXPECT_EQ(Images({"diff", file, reference, "101", "51", "133", "90"}), "133x90 0");
    fs::remove(file);
  }
}

TEST_F(CommandLineX11, PointerIsDrawnInAsXFixesShowsIt) {
  StartServer();
  server->StartXterm("left", "60x20+30+40");
  server->Run({"xdotool", "mousemove", "--sync", "300", "200"});
  ASSERT_TRUE(test::WaitForScreenAtRest(*server));
  // The pointer inside the rectangle, and at its bottom-right corner, cut off there.
  for (const std::string region : {"250,150,100x100", "0,0,302x202"}) {
    SCOPED_TRACE(region);
    const std::string plain = dir / "plain.bmp";
    const std::string drawn = dir / "drawn.bmp";
    ASSERT_EQ(Snapdeck({"region", region, plain}).Status, 0);
    ASSERT_EQ(Snapdeck({"--pointer", "region", region, drawn}).Status, 0);
    const std::string origin = region.substr(0, region.find(',', region.find(',') + 1));
    const auto out =
        server
            ->Run({"/usr/bin/python3", SNAPDECK_SOURCE_DIR "/tests/journeys/x11/cursor_oracle.py",
                   plain, drawn, origin.substr(0, origin.find(',')),
                   origin.substr(origin.find(',') + 1)})
            .Output;
    const int bad = std::stoi(out);
    const int changed = std::stoi(out.substr(out.find(' ')));
    EXPECT_EQ(bad, 0) << out;
    EXPECT_GT(changed, 10) << out;
    fs::remove(plain);
    fs::remove(drawn);
  }
}

TEST_F(CommandLineX11, DelayWaitsBeforeTheCapture) {
  StartServer({.WindowManager = false});
  const std::string file = dir / "later.bmp";
  server->Start({"sh", "-c", "\"$0\" --delay 4 region 100,100,1x1 \"$1\"; echo $? >\"$2\"",
                 SNAPDECK_PROGRAM, file, dir / "status"});
  const auto started = std::chrono::steady_clock::now();
  // What the screen shows after the start, within the delay, is in the capture.
  test::SetWallpaper(*server, 1920, 1080);
  const auto shown = std::chrono::steady_clock::now() - started;
  std::string errors;
  EXPECT_EQ(SelectStatus(errors), 0) << errors;
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  ASSERT_LT(shown, std::chrono::seconds(4)) << "the wallpaper came after the delay";
  const std::string reference = Reference();
  EXPECT_EQ(Images({"diff", file, reference, "100", "100", "1", "1"}), "1x1 0");
  EXPECT_EQ(Images({"other", file, "0", "0", "1", "1", "0", "0", "0"}), "1");
}

// The holder offers what Ctrl+C offers: the PNG writer's exact bytes as image/png and the BMP
// file as image/bmp. It gets them through a descriptor, so a folder for temporary files that
// does not exist changes nothing.
TEST_F(CommandLineX11, ClipboardHoldsTheCaptureAfterTheProgramHasEnded) {
  StartServer({.WindowManager = false});
  test::SetWallpaper(*server, 1920, 1080);
  const std::string file = dir / "capture.png";
  const Outcome outcome = Snapdeck({"--clipboard", "region", "100,200,64x48", file},
                                   {"env", "TMPDIR=" + dir / "missing"});
  ASSERT_EQ(outcome.Status, 0) << outcome.Errors;
  const std::string targets =
      server->Run({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}).Output;
  EXPECT_NE(targets.find("image/png\n"), std::string::npos) << targets;
  EXPECT_NE(targets.find("image/bmp\n"), std::string::npos) << targets;
  EXPECT_EQ(targets.find("image/jpeg"), std::string::npos) << "a re-encoded picture:\n" << targets;
  const std::string pasted = dir / "pasted.png", bmp = dir / "pasted.bmp";
  server->Run({"sh", "-c", "xclip -selection clipboard -t image/png -o >\"$0\"", pasted});
  EXPECT_EQ(test::ReadFileText(pasted), test::ReadFileText(file)) << "not the PNG writer's bytes";
  server->Run({"sh", "-c", "xclip -selection clipboard -t image/bmp -o >\"$0\"", bmp});
  EXPECT_EQ(Images({"diff", bmp, file}), "64x48 0");
  // A terminal pastes the file's path, an image editor the pixels.
  const auto paste = [&](const std::string& target) {
    return server->Run({"xclip", "-selection", "clipboard", "-t", target, "-o"}).Output;
  };
  for (const char* target : {"text/uri-list", "text/plain;charset=utf-8", "UTF8_STRING"})
    EXPECT_NE(targets.find(std::string(target) + "\n"), std::string::npos) << target << targets;
  EXPECT_EQ(paste("text/uri-list"), "file://" + file + "\r\n");
  EXPECT_EQ(paste("text/plain;charset=utf-8"), file);
  EXPECT_EQ(paste("UTF8_STRING"), file);
}

// A path with a space, given relative to the working folder, is offered absolute with its URI
// escaped; a capture without a FILE offers the name that the program chose.
TEST_F(CommandLineX11, ClipboardOffersTheAbsolutePathOfTheFile) {
  StartServer({.WindowManager = false});
  fs::create_directories(dir.Path() / "my shots");
  const auto relative = server->Run({"sh", "-c",
                                     "cd \"$0\" && exec \"$1\" --clipboard region 0,0,8x8 "
                                     "'my shots/a.png' 2>&1",
                                     dir.Path().string(), SNAPDECK_PROGRAM});
  ASSERT_EQ(relative.ExitCode, 0) << relative.Output;
  const auto paste = [&](const std::string& target) {
    return server->Run({"xclip", "-selection", "clipboard", "-t", target, "-o"}).Output;
  };
  EXPECT_EQ(paste("UTF8_STRING"), dir / "my shots/a.png");
  EXPECT_EQ(paste("text/uri-list"), "file://" + dir.Path().string() + "/my%20shots/a.png\r\n");

  const Outcome unnamed =
      Snapdeck({"--clipboard", "region", "0,0,8x8"},
               {"env", "HOME=" + dir.Path().string(), "XDG_CONFIG_HOME=" + (dir / "config")});
  ASSERT_EQ(unnamed.Status, 0) << unnamed.Errors;
  EXPECT_EQ(paste("text/plain;charset=utf-8") + "\n", unnamed.Output);
  EXPECT_TRUE(fs::exists(unnamed.Output.substr(0, unnamed.Output.size() - 1)));
}

// The holder's hidden mode takes descriptors, never a file's name: it removes nothing.
TEST_F(CommandLineX11, TheClipboardHolderModeRemovesNoFile) {
  StartServer({.WindowManager = false});
  const std::string victim = dir / "victim.txt";
  std::ofstream(victim) << "keep";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--hold-clipboard", victim, "1"},
        std::vector<std::string>{"--hold-clipboard", "0", "1"}}) {
    const Outcome outcome = Snapdeck(args, {"sh", "-c", "exec \"$@\" </dev/null", "sh"});
    EXPECT_EQ(outcome.Status, 1) << args[1];
  }
  EXPECT_EQ(test::ReadFileText(victim), "keep");
  EXPECT_EQ(Snapdeck({"--help"}).Output.find("--hold"), std::string::npos);
}

// A capture that needs no window loads no toolkit: the dynamic loader names every library it
// loads (LD_DEBUG=files), and none is Qt's or Wayland's; one that copies to the clipboard
// becomes the window program, which loads it.
TEST_F(CommandLineX11, CapturesThatNeedNoWindowLoadNoToolkit) {
  StartServer({.WindowManager = false});
  for (const std::vector<std::string>& args : {std::vector<std::string>{"desktop", dir / "d.png"},
                                               {"region", "0,0,8x8", dir / "r.jpg"},
                                               {"screen", "all", dir / "s.gif"},
                                               {"--pointer", "region", "0,0,8x8", "-"}}) {
    const Outcome outcome = Snapdeck(args, {"env", "LD_DEBUG=files"});
    EXPECT_EQ(outcome.Status, 0) << args.front();
    EXPECT_NE(outcome.Errors.find("libc.so"), std::string::npos) << "no loader trace";
    EXPECT_EQ(outcome.Errors.find("libQt6"), std::string::npos) << args.front() << " loads Qt";
    EXPECT_EQ(outcome.Errors.find("libwayland-client"), std::string::npos)
        << args.front() << " loads the Wayland client library";
  }
  const Outcome copied =
      Snapdeck({"--clipboard", "region", "0,0,8x8", dir / "c.png"}, {"env", "LD_DEBUG=files"});
  EXPECT_EQ(copied.Status, 0);
  EXPECT_NE(copied.Errors.find("libQt6Gui"), std::string::npos);
}

// The monitors that the shell completions offer after `screen` are RandR's, by name.
TEST_F(CommandLineX11, ListMonitorsNamesThoseOfRandR) {
  StartServer({.WindowManager = false});
  const Outcome listed = Snapdeck({"--list-monitors"});
  EXPECT_EQ(listed.Status, 0) << listed.Errors;
  // xrandr --listmonitors: " 0: +*screen 1920/508x1080/286+0+0  screen", the name last.
  const std::string randr =
      server->Run({"sh", "-c", "xrandr --listmonitors | awk 'NR > 1 { print $NF }'"}).Output;
  EXPECT_FALSE(randr.empty());
  EXPECT_EQ(listed.Output, randr);
  EXPECT_TRUE(listed.Errors.empty());
}

// Closed standard streams: the picture never goes into the X connection (which would take the
// lowest free descriptor), a reader that goes away is reported, and a file name with a line
// end gives a message of one line.
TEST_F(CommandLineX11, ClosedStreamsAndStrangeNamesGiveOneAnswer) {
  StartServer({.WindowManager = false});
  const std::string program = test::Quote(SNAPDECK_PROGRAM);
  const std::string err = test::Quote(dir / "err");
  const struct {
    const char* What;
    std::string Script;  // prints the program's exit status
    int Status;
    std::string Errors;  // what the file err holds
  } cases[] = {
      {"standard output closed", "timeout 20 " + program + " desktop - >&- 2>" + err + "; echo $?",
       0, ""},
      {"standard error closed",
       "timeout 20 " + program + " region 5000,0,10x10 " + test::Quote(dir / "x.png") +
           " 2>&-; echo $?",
       1, ""},
      {"a reader that goes away",
       "timeout 20 " + program + " desktop - 2>" + err + " | head -c 0; echo ${PIPESTATUS[0]}", 1,
       "snapdeck: standard output was closed before the picture was written\n"},
      {"a line end in the name",
       "timeout 20 " + program + " desktop " + test::Quote(dir / "a\nb.tiff") + " 2>" + err +
           "; echo $?",
       1,
       "snapdeck: cannot tell the type of \"" + dir / "a\\x0ab.tiff" +
           "\" from its extension: use .png, .jpg, .jpeg, .bmp or .gif\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const auto result = server->Run({"bash", "-c", c.Script}, false);
    EXPECT_EQ(result.Output, std::to_string(c.Status) + "\n");
    EXPECT_EQ(test::ReadFileText(dir / "err"), c.Errors);
    fs::remove(dir / "err");
    EXPECT_TRUE(dir.Names().empty()) << "a file was left";
  }
}

// Started by a launcher with DESKTOP_STARTUP_ID (a desktop file's action), a capture that
// maps no window tells the launcher it is done, as the startup-notification protocol has it.
TEST_F(CommandLineX11, ACaptureEndsTheLaunchersFeedback) {
  StartServer({.WindowManager = false});
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(connection), 0);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

  const Outcome outcome = Snapdeck({"region", "0,0,8x8", dir / "c.png"},
                                   {"env", "DESKTOP_STARTUP_ID=menu-17 \"quoted\""});
  ASSERT_EQ(outcome.Status, 0) << outcome.Errors;
  // Everything the program sent is queued once a round trip after its end has come back.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  std::string message;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
    if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
      const auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
      if (client->format == 8)
        message.append(reinterpret_cast<const char*>(client->data.data8), 20);
    }
    std::free(event);
  }
  xcb_disconnect(connection);
  EXPECT_EQ(message.substr(0, message.find('\0')), "remove: ID=\"menu-17 \\\"quoted\\\"\"");
}

TEST_F(CommandLineX11, HelpAndVersionNeedNoDisplay) {
  StartServer({.WindowManager = false});
  const Outcome help = Snapdeck({"--help"}, {"env", "-u", "DISPLAY"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Output.find("screen N|NAME|all"), std::string::npos);
  EXPECT_TRUE(help.Errors.empty());
  const Outcome version = Snapdeck({"--version"}, {"env", "-u", "DISPLAY"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Output.rfind("snapdeck ", 0), 0u);
}

}  // namespace
}  // namespace snapdeck
