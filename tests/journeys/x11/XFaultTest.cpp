// The program on a real X server that misbehaves: the hot key held by another client, the
// foreground window gone at the hot key, no window manager, a screen smaller than the frozen
// picture, a selection of one pixel, and the server killed under the running program. Each
// time the program goes on (its main window comes back and answers) or, when the server is
// gone, says so on stderr and ends with status 1.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/XServer.h"
#include "tests/journeys/x11/MainWindowClicks.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace snapdeck {
namespace {

namespace fs = std::filesystem;
using test::XServer;
using test::XServerOptions;

// Centres of the controls in the main window's client area.
using namespace test::clicks;
constexpr const char* kMain = "^Orvel Snapdeck$";
constexpr const char* kOverlay = "^Form2$";

void Sleep(int Ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

class XFaults : public ::testing::Test {
 protected:
  void StartServer(const XServerOptions& Options = {}) {
    fs::create_directories(dir_ / "home");
    server_ = std::make_unique<XServer>(Options);
  }
  void TearDown() override { server_.reset(); }

  // Starts an instance of the program; returns its pid. Main() is its main window.
  pid_t StartProgram() {
    const auto before = Windows(kMain);
    const pid_t pid = server_->Start({"env", "HOME=" + (dir_ / "home").string(), SNAPDECK_PROGRAM});
    // A generous limit: on a loaded machine the first start of Qt can take a while.
    for (int i = 0; i < 1500 && main_.empty(); ++i) {
      for (const std::string& w : Windows(kMain))
        if (std::find(before.begin(), before.end(), w) == before.end()) main_ = w;
      if (main_.empty()) Sleep(20);
    }
    if (main_.empty()) throw std::runtime_error("the program shows no window");
    WaitAtRest();
    return pid;
  }

  std::vector<std::string> Windows(const std::string& Name) const {
    const auto out =
        server_->Run({"xdotool", "search", "--onlyvisible", "--name", Name}, false).Output;
    std::vector<std::string> ids;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) ids.push_back(line);
    return ids;
  }
  // Waits until Count windows of Name are visible; false when that did not happen in 5 s.
  bool WaitCount(const std::string& Name, std::size_t Count) const {
    for (int i = 0; i < 250; ++i) {
      if (Windows(Name).size() == Count) return true;
      Sleep(20);
    }
    return false;
  }
  // A digest of the pixels of the capture view (the client area above the strip).
  // Empty while the window cannot be read (it is unmapped during a capture): the digest of no
  // bytes.
  std::string Snapshot() const {
    const std::string digest =
        server_
            ->Run({"sh", "-c", "import -window " + main_ + " -crop 553x328+0+0 rgb:- | md5sum"},
                  false)
            .Output;
    return digest.rfind("d41d8cd98f00b204e9800998ecf8427e", 0) == 0 ? std::string() : digest;
  }
  // The digest once the view has come to rest: two readings in a row, 100 ms apart, agree
  // (a window that was just mapped may not have drawn itself yet).
  std::string SettledSnapshot() const {
    std::string last = Snapshot();
    for (int i = 0; i < 100; ++i) {
      Sleep(100);
      const std::string now = Snapshot();
      if (!now.empty() && now == last) return now;
      last = now;
    }
    ADD_FAILURE() << "the view does not come to rest";
    return last;
  }
  // The main window comes back with its view as it was: nothing was captured.
  void ExpectBackWithoutACapture(const std::string& Before) {
    EXPECT_TRUE(WaitCount(kMain, 1)) << "the main window does not come back";
    EXPECT_EQ(SettledSnapshot(), Before) << "something was captured";
  }
  // The program still answers: "Desktop" puts a capture of the screen into its view.
  void ExpectAnswers(pid_t Pid) {
    // Looked at without reaping: the harness still owns the pid and stops it at the end.
    siginfo_t ended{};
    ASSERT_EQ(::waitid(P_PID, id_t(Pid), &ended, WEXITED | WNOHANG | WNOWAIT), 0);
    ASSERT_EQ(ended.si_pid, 0) << "the program has ended";
    const std::string before = SettledSnapshot();
    Click(DesktopX, ButtonRowY);
    bool changed = false;
    for (int i = 0; i < 100 && !changed; ++i) {
      Sleep(50);
      const std::string now = Snapshot();
      changed = !now.empty() && now != before;
    }
    EXPECT_TRUE(changed) << "\"Desktop\" changes nothing";
  }

  void WaitAtRest() const {
    EXPECT_TRUE(server_->WaitScreenAtRest()) << "the screen does not come to rest";
  }

  void Click(int X, int Y) {
    server_->Run({"xdotool", "mousemove", "--sync", "--window", main_, std::to_string(X),
                  std::to_string(Y), "click", "1"});
  }
  void Key(const std::string& Keys) { server_->Run({"xdotool", "key", "--clearmodifiers", Keys}); }

  std::unique_ptr<XServer> server_;
  const test::TTempDir temp_;
  const fs::path dir_ = temp_.Path();
  std::string main_;
};

TEST_F(XFaults, HotKeyHeldByAnotherClientIsReportedAndTheProgramGoesOn) {
  SNAPDECK_REQUIRE_XVFB();
  StartServer();
  StartProgram();  // holds Ctrl+G
  const std::string first = main_;
  server_->Run({"xdotool", "windowmove", first, "0", "0"});
  main_.clear();
  // "Unable to assign Ctrl-G as hotkey." comes in a box of the program's caption before its
  // main window shows; Enter dismisses it, and then the main window comes.
  const pid_t second = StartProgram();
  const std::string box = main_;
  const std::string info = server_->Run({"xwininfo", "-id", box}).Output;
  const int width = std::stoi(info.substr(info.find("Width:") + 6));
  EXPECT_LT(width, 500) << "not a message box but a window of " << width << " pixels";
  EXPECT_EQ(Windows(kMain).size(), 2u);
  Key("Return");
  bool boxGone = false;
  for (int i = 0; i < 250 && !boxGone; ++i) {
    const auto all = Windows(kMain);
    boxGone = std::find(all.begin(), all.end(), box) == all.end() && all.size() == 2;
    if (!boxGone) Sleep(20);
  }
  ASSERT_TRUE(boxGone) << "the box stays, or no main window comes";
  for (const std::string& w : Windows(kMain))
    if (w != first) main_ = w;
  ExpectAnswers(second);
}

TEST_F(XFaults, ForegroundWindowGoneAtTheHotKeyGivesNoCapture) {
  SNAPDECK_REQUIRE_XVFB();
  StartServer();
  const std::string xterm = std::to_string(server_->StartXterm("doomed", "60x20+600+100"));
  const pid_t pid = StartProgram();
  const std::string empty = SettledSnapshot();
  Click(ActiveWindowX, ButtonRowY);
  EXPECT_TRUE(WaitCount(kMain, 0));
  server_->Activate(xterm);
  // The window goes right before the hot key, in one xdotool run: the window manager may
  // still name it as the active window when the program asks.
  server_->Run({"xdotool", "windowkill", xterm, "key", "--clearmodifiers", "ctrl+g"}, false);
  ExpectBackWithoutACapture(empty);
  ExpectAnswers(pid);
}

TEST_F(XFaults, WithoutAWindowManagerFocusOnTheRootGivesNoCapture) {
  SNAPDECK_REQUIRE_XVFB();
  StartServer({.WindowManager = false});
  const pid_t pid = StartProgram();
  const std::string empty = SettledSnapshot();
  Click(ActiveWindowX, ButtonRowY);
  EXPECT_TRUE(WaitCount(kMain, 0));
  // With the main window gone the focus is back on the root (or follows the pointer).
  Key("ctrl+g");
  ExpectBackWithoutACapture(empty);
  ExpectAnswers(pid);
}

TEST_F(XFaults, ScreenSmallerThanTheFrozenPictureAndASelectionOfOnePixel) {
  SNAPDECK_REQUIRE_XVFB();
  StartServer({.Width = 640, .Height = 480});
  const pid_t pid = StartProgram();
  for (const bool onePixel : {false, true}) {
    SCOPED_TRACE(onePixel ? "one pixel" : "a drag");
    Click(FreeSelectionX, ButtonRowY);
    EXPECT_TRUE(WaitCount(kMain, 0));
    Key("ctrl+g");
    ASSERT_TRUE(WaitCount(kOverlay, 1)) << "no overlay";
    WaitAtRest();
    if (onePixel) {
      server_->Run(
          {"xdotool", "mousemove", "--sync", "300", "200", "mousedown", "1", "mouseup", "1"});
    } else {
      server_->Run({"xdotool", "mousemove", "--sync", "500", "300", "mousedown", "1", "mousemove",
                    "--sync", "630", "470", "mouseup", "1"});
    }
    EXPECT_TRUE(WaitCount(kOverlay, 0)) << "the overlay stays";
    EXPECT_TRUE(WaitCount(kMain, 1)) << "the main window does not come back";
    WaitAtRest();
  }
  ExpectAnswers(pid);
}

TEST_F(XFaults, ServerKilledUnderTheRunningProgramEndsItWithAMessage) {
  SNAPDECK_REQUIRE_XVFB();
  StartServer();
  const std::string errors = (dir_ / "stderr.txt").string();
  // Started here rather than by the harness, to see its exit status and stderr. A program
  // that Qt ends from inside its event loop cannot free what it holds: no leak report.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const std::string home = "HOME=" + (dir_ / "home").string();
  std::vector<std::string> args = {"env", home, "ASAN_OPTIONS=detect_leaks=0", SNAPDECK_PROGRAM};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawnp(&pid, "env", &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_TRUE(WaitCount(kMain, 1));
  WaitAtRest();

  server_->KillServer();
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 500 && ended == 0; ++i) {
    ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == 0) Sleep(20);
  }
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    FAIL() << "the program hangs without its server";
  }
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string text = test::ReadFileText(errors);
  EXPECT_NE(text.find("X11 connection broke"), std::string::npos) << text;
  EXPECT_EQ(text.find("ERROR: "), std::string::npos) << "a sanitizer report: " << text;
  EXPECT_TRUE(fs::is_empty(dir_ / "home")) << "nothing written";
}

// A screen whose visuals all have 8 bits: Qt's widgets cannot paint there (and used to crash as
// soon as a text field showed its cursor), so the program says what it needs and ends. A
// capture from the command line opens no window and works.
TEST_F(XFaults, AnEightBitPseudoColorScreenGetsNoWindowButCommandLineCaptures) {
  SNAPDECK_REQUIRE_XVFB();
  StartServer({.Width = 1024, .Height = 768, .Depth = 8, .WindowManager = false});
  const auto result = server_->Run(
      {"sh", "-c",
       std::string("HOME=") + (dir_ / "home").string() + " " + SNAPDECK_PROGRAM + " 2>&1"},
      false);
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Output,
            "snapdeck: needs a TrueColor display (16, 24 or 32-bit); this screen offers none\n");
  EXPECT_TRUE(Windows(kMain).empty());

  const std::string shot = (dir_ / "shot.bmp").string();
  const auto captured = server_->Run(
      {"env", "HOME=" + (dir_ / "home").string(), SNAPDECK_PROGRAM, "desktop", shot}, false);
  EXPECT_EQ(captured.ExitCode, 0);
  ASSERT_TRUE(fs::exists(shot));
  EXPECT_NE(server_->Run({"identify", "-format", "%wx%h", shot}).Output.find("1024x768"),
            std::string::npos);
}

// An 8-bit screen (a GrayScale root) that also offers 32-bit TrueColor visuals: the windows use
// one of those, draw, and live through a text field with the cursor and a capture.
TEST_F(XFaults, OnAnEightBitScreenTheWindowsUseATrueColorVisualOfAnotherDepth) {
  SNAPDECK_REQUIRE_XVFB();
  StartServer({.Width = 1024, .Height = 768, .Depth = 8, .VisualClass = 1});
  const pid_t pid = StartProgram();
  const std::string info = server_->Run({"xwininfo", "-id", main_}).Output;
  EXPECT_NE(info.find("Depth: 32"), std::string::npos) << info;
  Click(LetterListX, ListY);
  WaitAtRest();
  ExpectAnswers(pid);
  EXPECT_TRUE(WaitCount(kMain, 1)) << "the main window does not come back";
}

}  // namespace
}  // namespace snapdeck
