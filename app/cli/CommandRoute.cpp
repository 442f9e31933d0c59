// The routing of command lines between the program and the window program.

#include "app/cli/CommandRoute.h"

namespace snapdeck {

bool NeedsWindowProgram(const TCommandLine& Command) {
  if (Command.Action == caEdit) return true;
  if (Command.Action != caCapture) return false;
  return Command.Capture.Kind == ckSelect || Command.Capture.Clipboard || Command.Capture.Edit;
}

}  // namespace snapdeck
