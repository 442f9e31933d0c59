// Finding the window program and the screen-copy module, and starting the window program in this
// process's place.

#include "app/cli/WindowProgram.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/StandardStreams.h"

namespace snapdeck {

namespace {

// The window program's and the screen-copy module's names and their folder relative to this
// program's when installed; the build sets them from its targets and the install folders.
#ifndef SNAPDECK_WINDOW_PROGRAM
#define SNAPDECK_WINDOW_PROGRAM "snapdeck-ui"
#endif
#ifndef SNAPDECK_SCREEN_COPY_MODULE
#define SNAPDECK_SCREEN_COPY_MODULE "snapdeck-screencopy.so"
#endif
#ifndef SNAPDECK_WINDOW_PROGRAM_DIR
#define SNAPDECK_WINDOW_PROGRAM_DIR "../libexec/snapdeck"
#endif

}  // namespace

std::string HelperPath(const char* Name, int Access) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path folder = self.parent_path();
  for (const std::filesystem::path& candidate :
       {folder / Name, folder / SNAPDECK_WINDOW_PROGRAM_DIR / Name}) {
    if (::access(candidate.c_str(), Access) == 0) return candidate.lexically_normal().string();
  }
  return {};
}

std::string WindowProgramPath() {
  return HelperPath(SNAPDECK_WINDOW_PROGRAM, X_OK);
}

std::string ScreenCopyModulePath() {
  return HelperPath(SNAPDECK_SCREEN_COPY_MODULE, R_OK);
}

int BecomeWindowProgram(char** Argv) {
  const std::string path = WindowProgramPath();
  if (path.empty()) {
    WriteErrorLine("snapdeck: the window program " SNAPDECK_WINDOW_PROGRAM
                   " is not installed beside this program");
    return 1;
  }
  ::execv(path.c_str(), Argv);
  const int error = errno;
  WriteErrorLine(std::string("snapdeck: cannot start ") + path + ": " + std::strerror(error));
  return 1;
}

}  // namespace snapdeck
