// The standard descriptors made safe at the start of a program.

#include "platform/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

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

}  // namespace snapdeck
