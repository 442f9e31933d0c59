#pragma once
// What a running program is doing, as a shell condition for the harness's WaitFor: tests that
// stop a display server under a program wait until the program is where the test means to
// catch it.

#include <string>

namespace snapdeck::test {

// Succeeds when the program whose pid the file PidFile holds sits in a long wait of its own on
// one descriptor (a --delay that watches the display connection: poll on one descriptor for
// more than 10 s), not in the endless waits of a connection's set-up or a reply. Their timeout
// of -1 shows as 0xffffffff (or with 64 bits set), which the shell reads as a large positive
// number: a timeout beyond the largest int is no delay.
inline std::string WaitsInItsDelay(const std::string& PidFile) {
  return "test -s '" + PidFile + "' && set -- $(cat /proc/$(cat '" + PidFile +
         "')/syscall) && test \"$1\" = 7 && test \"$3\" = 0x1 && test $(($4)) -gt 10000 && "
         "test $(($4)) -le 2147483647";
}

}  // namespace snapdeck::test
