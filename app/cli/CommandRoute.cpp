// The routing of command lines between the program and the window program.

#include "app/cli/CommandRoute.h"

namespace snapdeck {

bool NeedsWindowProgram(const TCommandLine& Command) {
  if (Command.Action == caEdit) return true;
  // A recording waits between frames in the toolkit's event loop (the hot key, the
  // notification's Stop); --stop lives beside it.
  if (Command.Action == caRecord || Command.Action == caStopRecording) return true;
  if (Command.Action != caCapture) return false;
  return Command.Capture.Kind == ckSelect || Command.Capture.Clipboard || Command.Capture.Edit;
}

}  // namespace snapdeck
