// The standard descriptors made safe at the start of a program, and the test for a terminal.

#include "platform/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>

namespace snapdeck {

void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    // open takes the lowest free number, which is fd itself: the ones below are open.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) ::close(null);
  }
  std::signal(SIGPIPE, SIG_IGN);
}

bool StartedWithoutTerminal() {
  if (::isatty(0) != 0 || ::isatty(2) != 0) return false;
  // /dev/tty opens only for a process that has a controlling terminal (ENXIO otherwise).
  const int terminal = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (terminal < 0) return true;
  ::close(terminal);
  return false;
}

void WriteErrorLine(std::string_view Text) {
  std::string line;
  line.reserve(Text.size() + 1);
  line.append(Text);
  line += '\n';
  std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
  std::cerr.flush();
}

}  // namespace snapdeck
