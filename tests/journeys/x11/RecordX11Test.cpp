// `snapdeck record` on a real X server: an xterm printing known lines recorded until SIGINT,
// whose last frame must equal an independent grab of the screen at the stop (import, compared
// with Pillow), the other ways to stop it, and the faults: a folder that cannot be written, a
// disk that fills up, the display going away and the recorder killed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/gif/AnimationOracle.h"
#include "tests/harness/Process.h"
#include "tests/harness/XServer.h"
#include "tests/journeys/x11/DesktopSupport.h"
#include "tests/support/TempDir.h"

namespace snapdeck {
namespace {

namespace fs = std::filesystem;
using test::XServer;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RecordX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    SNAPDECK_REQUIRE_XVFB();
    // The recording's process id file goes to a runtime folder of this test's own, so that
    // `record --stop` finds this test's recording only.
    fs::create_directories(dir.Path() / "runtime");
    ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    // The toolkit's D-Bus library keeps a buffer to the end, which a sanitizer build's leak
    // check would report on stderr.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    fs::create_directories(dir.Path() / "out");
  }

  void StartServer(const test::XServerOptions& options = {}) {
    server = std::make_unique<XServer>(options);
  }

  // Starts `snapdeck record Args...` (through Shell's words before it, when given), its
  // standard error into the file "stderr", and waits until it has said that it records, to the
  // end of that line (or until it ends).
  pid_t StartRecording(const std::vector<std::string>& args,
                       const std::vector<std::string>& shell = {}) {
    std::vector<std::string> command = shell;
    command.push_back(SNAPDECK_PROGRAM);
    command.emplace_back("record");
    command.insert(command.end(), args.begin(), args.end());
    const int errors = ::open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_WRONLY);
    const pid_t pid = test::Spawn(command, null, -1, errors);
    ::close(errors);
    ::close(null);
    const auto told = [this] {
      const std::string text = Errors();
      const std::size_t line = text.find("snapdeck: recording ");
      return line != std::string::npos && text.find('\n', line) != std::string::npos;
    };
    for (int i = 0; i < 3000 && !told(); ++i) {
      if (::waitpid(pid, &status_, WNOHANG) == pid) {
        ended_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
  }
  // The exit status of the recording once it has ended; -1 when it did not end in 30 s (it is
  // killed then).
  int Ended(pid_t pid) {
    for (int i = 0; i < 3000 && !ended_; ++i) {
      if (::waitpid(pid, &status_, WNOHANG) == pid) ended_ = true;
      if (!ended_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return -1;
    }
    ended_ = false;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }
  std::string Errors() const { return ReadAll(dir / "stderr"); }
  test::TDecodedAnimation Decoded(const std::string& name) const {
    const std::string bytes = ReadAll(name);
    return test::DecodeAnimationWithGiflib({bytes.begin(), bytes.end()});
  }
  // The names in the output folder.
  std::vector<std::string> Outputs() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path() / "out"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<XServer> server;
  test::TTempDir dir;
  std::string file = dir / "out/clip.gif";

 private:
  int status_ = 0;
  bool ended_ = false;
};

// Without a window manager the screen holds two colours, so every frame is exact; a window
// manager's gradients would take the screen beyond the 256 colours of a frame.
TEST_F(RecordX11, AnXtermRecordedUntilSigintEndsOnTheScreenAtTheStop) {
  StartServer({.WindowManager = false});
  // The lines start once the recording runs (the file "go"), and the title becomes "done" after
  // the last one: xterm has read every line by then, whatever the load did to the loop.
  const std::string go = dir / "go";
  server->Start({"xterm", "-title", "lines", "-geometry", "80x24+60+50", "-e", "sh", "-c",
                 "while [ ! -e " + go +
                     " ]; do sleep 0.01; done; "
                     "for i in $(seq 1 60); do echo known line $i; sleep 0.03; done; "
                     "printf '\\033]2;done\\007'; exec sleep 600"});
  ASSERT_EQ(server->WaitFor({"xdotool", "search", "--onlyvisible", "--name", "^lines$"}).ExitCode,
            0);
  const pid_t pid = StartRecording({"desktop", file});
  ASSERT_NE(Errors().find("snapdeck: recording 1920x1080 at 30 fps"), std::string::npos)
      << Errors();
  std::ofstream{go};
  ASSERT_EQ(server->WaitFor({"xdotool", "search", "--name", "^done$"}, 60000).ExitCode, 0);
  // The grab of the screen at rest after the last line is the stop's picture.
  ASSERT_TRUE(test::WaitForScreenAtRest(*server));
  const std::string reference = dir / "reference.png";
  server->Run({"import", "-window", "root", reference});
  ::kill(pid, SIGINT);
  ASSERT_EQ(Ended(pid), 0) << Errors();
  const std::string errors = Errors();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
  EXPECT_NE(errors.find("\nsnapdeck: recorded "), std::string::npos) << errors;
  EXPECT_NE(errors.find(" into " + file + ": "), std::string::npos) << errors;

  const test::TDecodedAnimation decoded = Decoded(file);
  ASSERT_EQ(decoded.Error, "");
  EXPECT_EQ(decoded.LoopCount, 0);
  EXPECT_GE(decoded.Frames.size(), 2u) << "the lines came while it recorded";
  EXPECT_EQ(test::JourneyImages(*server, {"diff-last", file, reference}), "1920x1080 0");
  EXPECT_EQ(Outputs(), std::vector<std::string>({"clip.gif"}));
}

TEST_F(RecordX11, RecordStopAndTheHotKeyEndIt) {
  StartServer({.WindowManager = false});
  const struct {
    const char* Name;
    std::vector<std::string> Stop;
  } cases[] = {
      {"record --stop", {SNAPDECK_PROGRAM, "record", "--stop"}},
      {"the hot key", {"xdotool", "key", "ctrl+g"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const pid_t pid = StartRecording({"--fps", "25", "region", "0,0,320x200", file});
    ASSERT_NE(Errors().find("(frames 4 hundredths of a second apart)"), std::string::npos)
        << Errors();
    ASSERT_EQ(server->Run(c.Stop, false).ExitCode, 0);
    EXPECT_EQ(Ended(pid), 0) << Errors();
    const test::TDecodedAnimation decoded = Decoded(file);
    EXPECT_EQ(decoded.Error, "");
    EXPECT_EQ(decoded.Width, 320);
    fs::remove(file);
  }
  // With no recording running, --stop says so.
  const auto none =
      server->Run({"sh", "-c", std::string(SNAPDECK_PROGRAM) + " record --stop 2>&1"}, false);
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_EQ(none.Output, "snapdeck: no recording is running\n");
}

// The notification says that it records, with a "Stop" action where the service shows actions:
// a stand-in service on a session bus of the test's own clicks it.
TEST_F(RecordX11, TheNotificationsStopEndsIt) {
  StartServer({.WindowManager = false});
  const std::string bus = dir / "bus";
  server->Start({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus});
  for (int i = 0; i < 500 && !fs::exists(bus); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(bus)) << "the session bus did not start";
  const std::string log = dir / "notifications.log";
  // The stand-in ends with the recording, and with its exit status.
  const pid_t pid = StartRecording(
      {"region", "0,0,320x200", file},
      {"env", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus, "/usr/bin/python3",
       SNAPDECK_SOURCE_DIR "/tests/journeys/x11/notification_standin.py", "--click-action", log});
  EXPECT_EQ(Ended(pid), 0) << Errors();
  const std::string shown = ReadAll(log);
  EXPECT_NE(shown.find("|Recording 0:00 into " + file + "; Ctrl+G stops it|"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("\nactions stop|Stop\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\nActionInvoked 1 stop\n"), std::string::npos) << shown;
  EXPECT_NE(Errors().find("\nsnapdeck: recorded "), std::string::npos) << Errors();
  EXPECT_EQ(Decoded(file).Error, "");
}

TEST_F(RecordX11, AFolderThatCannotBeWrittenIsRefusedBeforeTheRecording) {
  StartServer({.WindowManager = false});
  for (const std::string& target : {dir / "missing/clip.gif", std::string("/proc/clip.gif")}) {
    SCOPED_TRACE(target);
    const pid_t pid = StartRecording({"desktop", target});
    EXPECT_EQ(Ended(pid), 1);
    const std::string errors = Errors();
    EXPECT_EQ(errors.rfind("snapdeck: Cannot create file " + target, 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
}

TEST_F(RecordX11, AFullDiskKeepsTheEarlierFileAndLeavesNoTemporary) {
  StartServer({.WindowManager = false});
  // A wallpaper of many colours and nothing else: the screen never changes, so the first frame
  // is the only one written, and its write must end the recording by itself.
  test::SetWallpaper(*server, 1920, 1080);
  std::ofstream(file) << "the earlier recording";
  // ulimit -f counts blocks of 512 bytes in sh: a file may grow to 8 KB. The first frame of
  // this corner of the wallpaper is about 16 KB, and small enough that a sanitizer build on a
  // loaded machine reduces it at once.
  const pid_t pid = StartRecording({"region", "0,0,320x240", file},
                                   {"sh", "-c", "ulimit -f 16; exec \"$@\"", "sh"});
  // The failure comes while it records: nothing else on the screen changes to help it along.
  ASSERT_NE(Errors().find("snapdeck: recording "), std::string::npos) << Errors();
  EXPECT_EQ(Ended(pid), 1);
  const std::string errors = Errors();
  EXPECT_NE(errors.find("snapdeck: cannot write " + file + ": Stream write error"),
            std::string::npos)
      << errors;
  EXPECT_EQ(ReadAll(file), "the earlier recording");
  EXPECT_EQ(Outputs(), std::vector<std::string>({"clip.gif"}));
}

TEST_F(RecordX11, TheDisplayGoingAwayLeavesAFinishedFileOfTheFramesSoFar) {
  StartServer({.WindowManager = false});
  const pid_t pid = StartRecording({"region", "0,0,400x300", file});
  ASSERT_NE(Errors().find("snapdeck: recording "), std::string::npos) << Errors();
  server->KillServer();
  EXPECT_EQ(Ended(pid), 1);
  EXPECT_NE(Errors().find("\nsnapdeck: the display went away: recorded "), std::string::npos)
      << Errors();
  const test::TDecodedAnimation decoded = Decoded(file);
  EXPECT_EQ(decoded.Error, "");
  EXPECT_EQ(decoded.Width, 400);
  EXPECT_GE(decoded.Frames.size(), 1u);
  EXPECT_EQ(Outputs(), std::vector<std::string>({"clip.gif"}));
}

TEST_F(RecordX11, AKilledRecorderLeavesTheEarlierFileWhole) {
  StartServer({.WindowManager = false});
  std::ofstream(file) << "the earlier recording";
  const pid_t pid = StartRecording({"desktop", file});
  ASSERT_NE(Errors().find("snapdeck: recording "), std::string::npos) << Errors();
  ::kill(pid, SIGKILL);
  EXPECT_EQ(Ended(pid), 128 + SIGKILL);
  EXPECT_EQ(ReadAll(file), "the earlier recording");
  // At most the temporary beside it remains.
  const auto names = Outputs();
  ASSERT_GE(names.size(), 1u);
  ASSERT_LE(names.size(), 2u);
  EXPECT_EQ(names.back(), "clip.gif");
  if (names.size() == 2) {
    EXPECT_EQ(names.front().rfind(".clip.gif.", 0), 0u) << names.front();
  }
}

}  // namespace
}  // namespace snapdeck
