#pragma once
// `snapdeck record`: the toolkit's side of a recording (the waits between frames with the
// desktop's events handled, the notification and its "Stop" action, the hot key, SIGINT and
// SIGTERM) around RunRecording, and `snapdeck record --stop`, which ends the recording that
// runs.

#include <string>

#include "app/capture/CommandCapture.h"
#include "app/cli/CommandLine.h"

namespace snapdeck {

class DesktopSession;

// Runs the recording Command asks for on Session's back end and gives the exit status; the
// summary or the one message goes to standard error. Host serves the selection of `select`.
int RunRecordCommand(const TCommandLine& Command, DesktopSession& Session,
                     const TCommandBackend& Backend, ICommandHost& Host);

// Asks the recording that runs (as this user) to stop, and waits until its file is complete.
// Exit status 0 when it has ended, 1 with a message when none runs.
int StopRecording();

// The file of the recording that runs; empty when none runs.
const std::string& RecordedFile();

// The file in which a running recording keeps its process id:
// $XDG_RUNTIME_DIR/snapdeck-record.pid, or snapdeck-record-UID.pid in the temporary folder.
std::string RecordingPidFile();

}  // namespace snapdeck
