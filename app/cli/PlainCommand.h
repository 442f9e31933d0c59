#pragma once
// The command line in a process without a toolkit: the answers that need no desktop (--help,
// --version, the errors), the host of a capture (it waits by sleeping and writes standard
// output), and a whole capture on a desktop opened without the toolkit.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/capture/CommandCapture.h"
#include "app/cli/CommandHelp.h"
#include "app/cli/CommandLine.h"

namespace snapdeck {

// Prints Message on standard error as the command line's one line (with the program's name in
// front, once) and gives the exit status of a failure. Where the line was said already (the
// window program's toolkit saw the display server go away and ends the program), it waits for
// that end instead.
int ReportFailure(const std::string& Message);

// Writes Line and a line break on standard error unless a line was written this way before, by
// any thread; true when this call wrote it.
bool SayFailureOnce(const std::string& Line);

// Whom --help speaks to: the desktop that a capture would go to (Backend is the value of
// --backend, when given), and every desktop where there is none.
THelpAudience HelpAudience(const std::optional<std::string>& Backend);

// Answers --help (in Audience's terms), --version and a command line that does not parse, and
// gives the exit status; nullopt for a capture.
std::optional<int> AnswerWithoutCapture(const TCommandLine& Command, THelpAudience Audience);

// The exit status of a capture after its one line: the failure on standard error, or the
// name of a file that the program chose or expanded on standard output.
int FinishCapture(const TCaptureOutcome& Outcome);

// Prints the names of Screen's monitors, one a line (the hidden --list-monitors, which the
// shell completions ask), and gives the exit status.
int PrintMonitors(IScreenGrabber& Screen);

// --list-monitors on the desktop that Backend and the environment choose, opened without the
// toolkit; nullopt, having printed nothing, where that desktop needs the window program.
std::optional<int> ListMonitorsWithoutToolkit(const std::optional<std::string>& Backend);

// The host of a capture without a toolkit. It has no selection overlay and no clipboard, which
// the window program's host adds; asked for them, it throws.
class PlainCommandHost : public ICommandHost {
 public:
  // The wait of a --delay watches Screen's connection, when given, and ends early where the
  // display server hangs up.
  explicit PlainCommandHost(IScreenGrabber* Screen = nullptr) : screen_(Screen) {}

  void Wait(std::int64_t Ms) override;
  std::optional<TRect> SelectInto(const TMonitor& Monitor, TPicture& Capture) override;
  void CopyToClipboard(TPicture& Capture, const std::string& Path) override;
  void WriteStandardOutput(std::span<const std::uint8_t> Bytes) override;

 private:
  IScreenGrabber* screen_;
};

// Runs Request (a capture that needs no window) on the desktop that Backend (the value of
// --backend, when given) and the environment choose, opened without the toolkit, and gives the
// exit status after the one line of any failure; nullopt, having printed nothing, where that
// desktop needs the window program for the request.
std::optional<int> RunWithoutToolkit(const TCaptureRequest& Request,
                                     const std::optional<std::string>& Backend);

}  // namespace snapdeck
