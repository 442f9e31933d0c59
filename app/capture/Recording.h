#pragma once
// `snapdeck record`: a recording of a rectangle of the screen into an animated GIF file, as plain
// C++ over the back-end interfaces. A tick at the requested rate grabs a frame and hands it to
// an encoder thread, which puts it into the file as it comes; a tick that comes too late, or
// finds the encoder still busy with the frames before, is dropped and the frame before lasts
// longer. What needs the toolkit (waiting while the desktop's events are handled, the selection
// overlay, the notification, the stop requests) comes through IRecordHost.

#include <cstdint>
#include <optional>
#include <string>

#include "app/capture/CommandCapture.h"
#include "app/cli/CommandLine.h"

namespace snapdeck {

class IRecordHost {
 public:
  virtual ~IRecordHost() = default;

  // Milliseconds of a steady clock.
  virtual std::int64_t NowMs() = 0;
  // Handles the desktop's events until NowMs() reaches Ms; true (at once, or as soon as one
  // comes) once a stop was asked for.
  virtual bool WaitUntil(std::int64_t Ms) = 0;
  // Shows Monitor (root-window pixels) for a drag and gives the released rectangle, or none
  // when the user gave up.
  virtual std::optional<TRect> Select(const TMonitor& Monitor) = 0;
  // Told when the first frame of Rect is in (ElapsedMs 0) and then about once a second.
  virtual void Recording(const TRect& Rect, std::int64_t ElapsedMs) = 0;
};

// What a recording gave.
struct TRecordSummary {
  std::int64_t Frames = 0;      // frames grabbed and written
  std::int64_t Dropped = 0;     // ticks without a frame: the grab came too late
  std::int64_t DurationMs = 0;  // the length of the file
  std::int64_t Bytes = 0;       // the size of the file
};

struct TRecordOutcome {
  int Status = kExitFailed;
  std::string Error;     // kExitFailed: one line, without the program's name
  bool Written = false;  // FILE holds the recording (also after the screen went away)
  TRecordSummary Summary;
};

// Records Request's rectangle into Request.File: refuses a file that cannot be made before
// anything else, waits the delay, finds the rectangle (select: through the host), then grabs
// at Settings.Fps until the duration has passed or the host tells of a stop. Any failure
// leaves no file and an existing one as it was, except that a screen that can no longer be
// read ends the recording with the frames so far written and Status kExitFailed.
TRecordOutcome RunRecording(const TCaptureRequest& Request, const TRecordSettings& Settings,
                            const TCommandBackend& Backend, IRecordHost& Host);

// Writes the frames so far of the recording that runs as a finished file and gives its summary;
// none when no recording runs (or finishing failed). For the end of the process when the
// display's connection breaks, which the toolkit notices on any of its threads: the caller
// ends the process after it, and RunRecording never returns then.
std::optional<TRecordSummary> FinishRecordingNow();

// What a rate becomes in whole hundredths of a second between frames: "frames 4 hundredths of
// a second apart" or "frames 3 or 4 hundredths of a second apart, 30 fps on average".
std::string FrameRateText(int Fps);
// The line of the summary: "recorded 4.20 s into FILE: 126 frames (3 dropped), 1.52 MB".
std::string SummaryText(const TRecordSummary& Summary, const std::string& File);

}  // namespace snapdeck
