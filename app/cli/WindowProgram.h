#pragma once
// The window program, `snapdeck-ui`: the Qt part of snapdeck, a program of its own so that a
// capture that needs no window loads no toolkit. It lies beside `snapdeck` in the build tree
// and in the folder of helper programs (libexec) where it is installed.

#include <string>

namespace snapdeck {

// The path of the helper file Name (beside this program, else in the helpers' folder) that
// access(2) grants Access; empty where it is in neither place.
std::string HelperPath(const char* Name, int Access);

// The window program's path, found from this program's own place; empty where it is not in
// either place.
std::string WindowProgramPath();

// The same for the screen-copy module of Wayland captures (desktop/wayland/ScreenCopyModule.h),
// which lies with the window program.
std::string ScreenCopyModulePath();

// Replaces this process with the window program, given Argv as it is (Argv[0] included, so
// that the toolkit names its windows as before). Returns only when that fails, with the exit
// status to end with after the one line it printed on standard error.
int BecomeWindowProgram(char** Argv);

}  // namespace snapdeck
