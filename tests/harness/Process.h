#pragma once
// The processes of the desktop test harnesses: the programs they look for, start, and end.
// No GoogleTest in here.

#include <sys/types.h>

#include <string>
#include <vector>

namespace snapdeck::testing {

// Whether Program is an executable file in a folder of PATH.
bool OnPath(const std::string& Program);

// The words joined with single spaces, for messages.
std::string Joined(const std::vector<std::string>& Args);

// Forks and runs Args with standard output on OutFd and standard error on ErrFd (-1:
// inherited) and standard input from /dev/null; KeepFd stays open in the child, every other
// descriptor is closed. Environment (when not empty) replaces the test's. The child runs in a
// process group of its own and gets SIGTERM when the thread that forked it ends, however it
// ends. Throws std::runtime_error when the fork fails.
pid_t Spawn(const std::vector<std::string>& Args, int OutFd, int KeepFd = -1, int ErrFd = -1,
            const std::vector<std::string>& Environment = {});

// Ends Pid: SIGTERM, then SIGKILL if it is still there after two seconds; reaps it.
void Terminate(pid_t Pid);

}  // namespace snapdeck::testing
