// Whether the program counts as started without a terminal, decided in a child of its own
// session for each way a program can be started: from a desktop's launcher, from a shell, from
// a script that a terminal runs, with one of the streams on a terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/StandardStreams.h"

namespace snapdeck {
namespace {

struct TerminalCase {
  const char* Name;
  bool Controlling;  // the child's session has the pseudo-terminal as its controlling terminal
  bool InputOnTerminal;
  bool ErrorOnTerminal;
  bool WithoutTerminal;  // the expected answer
};

class StartedWithoutTerminalTest : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(StartedWithoutTerminalTest, FollowsTheTerminalAndTheStreams) {
  const TerminalCase& c = GetParam();
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A session of its own has no controlling terminal until its leader opens one.
    if (::setsid() < 0) ::_exit(2);
    const int terminal = ::open(slave.c_str(), O_RDWR | (c.Controlling ? 0 : O_NOCTTY));
    const int null = ::open("/dev/null", O_RDWR);
    if (terminal < 0 || null < 0) ::_exit(2);
    ::dup2(c.InputOnTerminal ? terminal : null, 0);
    ::dup2(c.ErrorOnTerminal ? terminal : null, 2);
    ::close(terminal);
    ::close(null);
    ::_exit(StartedWithoutTerminal() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "the child could not set up its streams";
  EXPECT_EQ(WEXITSTATUS(status) == 1, c.WithoutTerminal);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartedWithoutTerminalTest,
    ::testing::Values(TerminalCase{"Launcher", false, false, false, true},
                      TerminalCase{"Shell", true, true, true, false},
                      TerminalCase{"ScriptOfATerminalWithStreamsInFiles", true, false, false,
                                   false},
                      TerminalCase{"ErrorOnATerminal", false, false, true, false},
                      TerminalCase{"InputFromATerminal", false, true, false, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace snapdeck
