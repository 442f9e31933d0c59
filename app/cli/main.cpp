// The program `snapdeck`. Command-line captures that need no window run here, on the back end
// and the writers alone, without the toolkit: no application object, no font database, only
// the libraries that the capture needs. The main window, a selection and the clipboard belong
// to the window program, which this process becomes, with the same arguments.

#include <optional>
#include <string>
#include <vector>

#include "app/capture/BackendChoice.h"
#include "app/cli/CommandLine.h"
#include "app/cli/CommandRoute.h"
#include "app/cli/PlainCommand.h"
#include "app/cli/WindowProgram.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
  using namespace snapdeck;
  PrepareStandardStreams();

  std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::optional<std::string> backend = TakeBackendOption(arguments);
  if (arguments.empty()) return BecomeWindowProgram(argv);
  const TCommandLine command = ParseCommandLine({arguments.begin(), arguments.end()});
  if (const std::optional<int> answered = AnswerWithoutCapture(command, HelpAudience(backend)))
    return *answered;
  if (command.Action == caListMonitors) {
    if (const std::optional<int> status = ListMonitorsWithoutToolkit(backend)) return *status;
    return BecomeWindowProgram(argv);
  }
  if (!NeedsWindowProgram(command)) {
    if (const std::optional<int> status = RunWithoutToolkit(command.Capture, backend))
      return *status;
  }
  return BecomeWindowProgram(argv);
}
