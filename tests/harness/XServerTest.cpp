// The harness itself: the server serves the display it names, DISPLAY comes back afterwards,
// and the server goes away with the test process even when that process dies.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/harness/XServer.h"

namespace snapdeck::test {
namespace {

bool GoneWithin(pid_t pid, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (::kill(pid, 0) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(XServer, ServesItsDisplayAndRestoresDisplay) {
  SNAPDECK_REQUIRE_XVFB();
  ::setenv("DISPLAY", ":4242", 1);
  pid_t server = 0;
  {
    XServer x({.Width = 640, .Height = 480, .Depth = 16});
    EXPECT_EQ(std::getenv("DISPLAY"), x.Display());
    const std::string info = x.Run({"xdpyinfo"}).Output;
    EXPECT_NE(info.find("dimensions:    640x480 pixels"), std::string::npos) << info;
    EXPECT_NE(info.find("depth of root window:    16 planes"), std::string::npos);
    EXPECT_NE(x.Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).Output.find("window id"),
              std::string::npos);
    EXPECT_THROW(x.Run({"false"}), std::runtime_error);
    server = x.ServerPid();
    ASSERT_GT(server, 0);
  }
  EXPECT_STREQ(std::getenv("DISPLAY"), ":4242");
  EXPECT_TRUE(GoneWithin(server, 3000));
  ::unsetenv("DISPLAY");
}

TEST(XServer, ServerEndsWithATestProcessThatDies) {
  SNAPDECK_REQUIRE_XVFB();
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    XServer x({.Width = 320, .Height = 200, .WindowManager = false});
    const pid_t server = x.ServerPid();
    if (::write(pipeFds[1], &server, sizeof server) != sizeof server) ::_exit(2);
    std::abort();  // no destructor runs
  }
  ::close(pipeFds[1]);
  pid_t server = 0;
  const ssize_t got = ::read(pipeFds[0], &server, sizeof server);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(got, ssize_t(sizeof server));
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(GoneWithin(server, 5000)) << "Xvfb " << server << " outlived the test";
}

TEST(XServer, CommandsAfterTheServerEndedFailAndSaySo) {
  SNAPDECK_REQUIRE_XVFB();
  XServer x({.Width = 320, .Height = 200, .WindowManager = false});
  ::kill(x.ServerPid(), SIGTERM);
  // Until the server has gone, commands still reach it; after that each one throws.
  std::string message;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (message.empty() && std::chrono::steady_clock::now() < deadline) {
    try {
      x.Run({"true"});
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
  }
  // Xvfb ends a SIGTERM with status 0.
  EXPECT_EQ(message.rfind("Xvfb on " + x.Display() + " ended (exited 0) before true\n", 0), 0u)
      << message;
}

// An Xvfb that gets SIGHUP resets and closes every client. A hang-up or a kill meant for the
// test's process group reaches neither the server nor its clients.
TEST(XServer, ASignalToTheTestsProcessGroupReachesNoneOfItsPrograms) {
  SNAPDECK_REQUIRE_XVFB();
  const pid_t child = ::fork();
  if (child == 0) {
    // A group of its own, so the hang-up reaches nothing outside this test.
    ::setpgid(0, 0);
    ::signal(SIGHUP, SIG_IGN);
    int status = 1;
    try {
      XServer x({.Width = 320, .Height = 200});
      x.StartXterm("stays", "20x5+0+0");
      ::kill(0, SIGHUP);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const bool wm =
          x.Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, false).Output.find("window id") !=
          std::string::npos;
      const bool xterm = x.Run({"xdotool", "search", "--name", "^stays$"}, false).ExitCode == 0;
      status = wm && xterm ? 0 : 3;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      status = 2;
    }
    std::fflush(stderr);
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the window manager or the xterm has gone";
}

// The report names how each program ended and which clients are connected.
TEST(XServer, ReportsHowEachProgramEndedAndTheClientsConnected) {
  SNAPDECK_REQUIRE_XVFB();
  XServer x({.Width = 320, .Height = 200});
  const pid_t quitter = x.Start({"sh", "-c", "exit 3"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (x.Report().find("(pid " + std::to_string(quitter) + "): ended, exited 3") ==
             std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string report = x.Report();
  EXPECT_NE(report.find("sh -c exit 3 (pid " + std::to_string(quitter) + "): ended, exited 3"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("openbox --sm-disable (pid "), std::string::npos) << report;
  EXPECT_NE(report.find("): running"), std::string::npos) << report;
  EXPECT_NE(report.find("clients connected now: "), std::string::npos) << report;
  EXPECT_EQ(report.find("clients connected now: none"), std::string::npos) << report;

  // Started from a thread that ends first, a program would be sent SIGTERM with that end.
  std::thread([&] { EXPECT_THROW(x.Start({"true"}), std::logic_error); }).join();
}

}  // namespace
}  // namespace snapdeck::test
