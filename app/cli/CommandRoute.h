#pragma once
// Which of the two programs serves a command line. `snapdeck` has no toolkit: it serves every
// capture that needs no window, and --help, --version and the errors, itself; for the rest it
// becomes the window program (the Qt part: the main window, the selection overlay, the
// clipboard), which it starts with the same arguments.

#include "app/cli/CommandLine.h"

namespace snapdeck {

// Whether Command needs the window program: a selection on the frozen screen, a copy to the
// clipboard, the editor, or a recording (and record --stop). Arguments that are no command
// (none besides --backend: the main window) never reach the parser; the caller routes them to
// the window program.
bool NeedsWindowProgram(const TCommandLine& Command);

}  // namespace snapdeck
