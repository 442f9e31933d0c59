// The program on a compositor that offers neither the wlroots screen copy nor data control (a
// headless weston), as on the desktops that leave the screen to the portal: without a portal
// it cannot start, and says so on standard error, in a message box as well when it was started
// without a terminal; with the stand-in portal its captures are cut from the portal's picture
// at the output's scale, and --clipboard fails with one line and leaves nothing behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/capture/Texts.h"
#include "desktop/wayland/DataControlSelection.h"
#include "desktop/wayland/portal/PortalTexts.h"
#include "tests/desktop/wayland/WaylandTestSupport.h"
#include "tests/desktop/wayland/portal/StandIn.h"
#include "tests/harness/Process.h"
#include "tests/harness/WestonServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace snapdeck {
namespace {

using namespace snapdeck::test;
namespace fs = std::filesystem;

// The environment of the program: the test's, with Words ("NAME=value") put over it.
std::vector<std::string> ProgramEnvironmentWith(const std::vector<std::string>& Words) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string word = *entry;
    const std::string name = word.substr(0, word.find('='));
    bool replaced = false;
    for (const std::string& over : Words) replaced = replaced || over.rfind(name + "=", 0) == 0;
    if (!replaced) environment.push_back(word);
  }
  environment.insert(environment.end(), Words.begin(), Words.end());
  return environment;
}

// The words of ProgramEnvironment() and DBUS_SESSION_BUS_ADDRESS=Bus.
std::vector<std::string> ProgramWords(const std::string& Bus) {
  std::vector<std::string> words;
  const std::string all = ProgramEnvironment();
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = std::min(all.find(' ', at), all.size());
    if (end > at) words.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  words.push_back("DBUS_SESSION_BUS_ADDRESS=" + Bus);
  return words;
}

// The window program, started in a session of its own as a desktop's launcher starts it (no
// controlling terminal, standard input /dev/null, standard error into a file) or as a shell
// does (a pseudo-terminal as its controlling terminal and all three streams).
class StartedProgram {
 public:
  StartedProgram(bool WithTerminal, const std::vector<std::string>& Environment) {
    std::vector<char*> envp;
    std::vector<std::string> environment = Environment;
    for (std::string& word : environment) envp.push_back(word.data());
    envp.push_back(nullptr);
    std::string program = ProgramForAnyUser();
    std::string slave;
    if (WithTerminal) {
      terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0)
        throw std::runtime_error("no pseudo-terminal");
      slave = ::ptsname(terminal_);
    } else {
      errors_ = ::open(fs::temp_directory_path().c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    }
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::setsid();
      const int in = WithTerminal ? ::open(slave.c_str(), O_RDWR) : ::open("/dev/null", O_RDWR);
      if (in < 0) ::_exit(126);
      ::dup2(in, 0);
      ::dup2(in, 1);
      ::dup2(WithTerminal ? in : errors_, 2);
      char* argv[] = {program.data(), nullptr};
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
  }
  ~StartedProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) ::close(terminal_);
    if (errors_ >= 0) ::close(errors_);
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // The exit status once the program has ended, at most 60 s on; -1 while it runs on.
  int Wait() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  bool Running() {
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }
  // Ends the program as a user's close of its box would.
  void End() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // What the program wrote: on the terminal (lines end in "\r\n" there), or into the file.
  std::string Output() const {
    if (terminal_ >= 0) {
      std::string text;
      char buffer[4096];
      ::fcntl(terminal_, F_SETFL, O_NONBLOCK);
      ssize_t got = 0;
      while ((got = ::read(terminal_, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
      return text;
    }
    return ReadFromStart(errors_);
  }

 private:
  pid_t pid_ = -1;
  int terminal_ = -1;
  int errors_ = -1;
};

// What weston logs when a client names a window.
std::string TitleRequest(std::string_view Title) {
  return ".set_title(\"" + std::string(Title) + "\")";
}

TEST(WestonStartUp, NoScreenToReadIsOneLineFromATerminalAndAMessageBoxWithoutOne) {
  SNAPDECK_REQUIRE_WESTON();
  WestonServer weston;
  const std::vector<std::string> environment =
      ProgramEnvironmentWith(ProgramWords("unix:path=/nonexistent"));
  const std::string line = std::string("snapdeck: ") + portal_texts::NoScreenGrab;

  // From a shell: the line on its terminal, and the program ends at once without a window.
  {
    StartedProgram program(true, environment);
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_EQ(program.Output(), line + "\r\n");
    EXPECT_EQ(weston.Log().find(".get_toplevel("), std::string::npos) << "a window was shown";
  }
  // From a launcher: the line on standard error, and the box, which holds the program until
  // it is closed.
  StartedProgram program(false, environment);
  const std::string title = TitleRequest(texts::MainCaption);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (weston.Log().find(title) == std::string::npos && program.Running() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(weston.Log().find(title), std::string::npos) << "no box\n" << program.Output();
  EXPECT_TRUE(program.Running()) << "the box did not wait";
  EXPECT_EQ(program.Output(), line + "\n");
  program.End();
}

class WestonWithPortal : public ::testing::Test {
 protected:
  void SetUp() override {
    SNAPDECK_REQUIRE_WESTON();
    if (const std::string why = StandInUnavailable(); !why.empty()) GTEST_SKIP() << why;
    // The logical output of 320 x 240 at scale 2: the portal's picture is 640 x 480.
    weston_ =
        std::make_unique<WestonServer>(WestonOptions{.Width = 320, .Height = 240, .Scale = 2});
    standIn_ = std::make_unique<PortalStandIn>("screenshot", folder_.Path().string());
    standIn_->SetScreenshot("picture", "rgb", 640, 480);
  }

  // Runs `snapdeck ARGS`; standard error comes with standard output.
  CommandResult Run(const std::string& Args) {
    std::string command = "env";
    for (const std::string& word : ProgramWords(standIn_->Address())) {
      command += ' ';
      command += Quote(word);
    }
    return Collect({"sh", "-c", command + " " + ProgramForAnyUser() + " " + Args + " 2>&1"});
  }

  std::string File(const std::string& Name) const { return (folder_.Path() / Name).string(); }

  // Programs holding the clipboard for this compositor: the holders whose XDG_RUNTIME_DIR is
  // the test's own.
  std::vector<std::string> Holders() const {
    std::vector<std::string> holders;
    std::error_code ignored;
    // A process of the busy machine that ends between the listing and the reading of its
    // files (the read fails with ESRCH) was no holder.
    const auto read = [](const std::string& name) {
      try {
        return ReadFileText(name);
      } catch (const std::exception&) {
        return std::string();
      }
    };
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
      const std::string dir = entry.path().string();
      const std::string command = read(dir + "/cmdline");
      if (command.find("--hold-clipboard") == std::string::npos) continue;
      std::string environment = read(dir + "/environ");
      if (environment.find("XDG_RUNTIME_DIR=" + weston_->RuntimeDir() + '\0') != std::string::npos)
        holders.push_back(entry.path().filename().string());
    }
    return holders;
  }

  TTempDir folder_;
  std::unique_ptr<WestonServer> weston_;
  std::unique_ptr<PortalStandIn> standIn_;
};

TEST_F(WestonWithPortal, CapturesAreCutFromThePortalsPictureAtTheOutputsScale) {
  // The whole output is the portal's whole picture, a region of the layout its part at twice
  // the size: the portal's own pixels, one for one.
  ASSERT_EQ(Run("desktop " + File("desktop.png")).Output, "");
  const TPicture whole = ReadWithPillow(File("desktop.png"));
  ASSERT_EQ(whole.Width, 640);
  ASSERT_EQ(whole.Height, 480);
  ASSERT_EQ(Run("region 100,50,120x90 " + File("region.png")).Output, "");
  EXPECT_EQ(FirstDifference(ReadWithPillow(File("region.png")), Crop(whole, 200, 100, 240, 180)),
            "");
  // The output is the one monitor, by number, by the name that only xdg-output gives here
  // (weston's wl_output is older than its names), and as the whole screen.
  for (const char* screen : {"0", "headless", "all"}) {
    ASSERT_EQ(Run(std::string("screen ") + screen + " " + File("screen.png")).Output, "");
    EXPECT_EQ(FirstDifference(ReadWithPillow(File("screen.png")), whole), "") << screen;
  }
  // The bottom-right quarter of the output can be reached.
  ASSERT_EQ(Run("region 160,120,160x120 " + File("quarter.png")).Output, "");
  EXPECT_EQ(FirstDifference(ReadWithPillow(File("quarter.png")), Crop(whole, 320, 240, 320, 240)),
            "");
}

TEST_F(WestonWithPortal, ClipboardWithoutDataControlFailsWithOneLineAndLeavesNothing) {
  const CommandResult result = Run("--clipboard desktop " + File("c.png"));
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Output, std::string("snapdeck: ") + kNoDataControl + "\n");
  EXPECT_FALSE(fs::exists(File("c.png")));
  EXPECT_EQ(Holders(), std::vector<std::string>());
}

}  // namespace
}  // namespace snapdeck
