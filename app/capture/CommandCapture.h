#pragma once
// The captures of the command line, as plain C++ over the back-end interfaces: the rectangle
// each command names, the grab, the pointer, and the file written by the Save button's writer
// for its extension. What needs the window system's toolkit (the selection overlay, the
// clipboard, waiting) comes through ICommandHost.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/capture/BackendChoice.h"
#include "app/cli/CommandLine.h"
#include "desktop/Pointer.h"
#include "desktop/ScreenGrabber.h"
#include "desktop/WindowQuery.h"
#include "platform/Picture.h"

namespace snapdeck {

class ICommandHost {
 public:
  virtual ~ICommandHost() = default;

  // Waits Ms milliseconds (a --delay).
  virtual void Wait(std::int64_t Ms) = 0;
  // Freezes Monitor (the layout's units), shows it for a drag and grabs the released
  // rectangle into Capture's bitmap; gives that rectangle, or none when the user gave up
  // (Escape).
  virtual std::optional<TRect> SelectInto(const TMonitor& Monitor, TPicture& Capture) = 0;
  // Puts Capture on the clipboard, and with it Path (absolute), the file it is written to;
  // Path is empty when the capture goes to standard output.
  virtual void CopyToClipboard(TPicture& Capture, const std::string& Path) = 0;
  // Writes Bytes to standard output; throws when that fails.
  virtual void WriteStandardOutput(std::span<const std::uint8_t> Bytes) = 0;
  // Opens the editor on Capture (--edit) and puts the edited picture into it; false when the
  // user gave up. Only the window program has an editor: elsewhere this throws.
  virtual bool Edit(TPicture& Capture);
};

struct TCommandBackend {
  IScreenGrabber* Screen = nullptr;
  IWindowQuery* Windows = nullptr;
  IPointer* Pointer = nullptr;
};

// Exit statuses of the command line.
inline constexpr int kExitWritten = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitCancelled = 2;

struct TCaptureOutcome {
  int Status = kExitFailed;
  std::string Error;  // kExitFailed: one line, without the program's name
  std::string Path;   // the file written, where the program chose or expanded its name
};

// What names a file that the user did not name: the environment (HOME and the user
// directories) and the clock.
struct TCaptureNaming {
  EnvironmentLookup Environment = ProcessEnvironment;
  std::function<std::time_t()> Clock = [] { return std::time(nullptr); };
};

// The rectangle a command other than select names (desktop, window, region, screen); raises
// Exception with the message to show when there is none (no foreground window, a region off
// the screen, no such monitor).
TRect CommandRectangle(const TCaptureRequest& Request, const TCommandBackend& Backend);

// Runs Request: checks the file type, waits, finds the rectangle, grabs it, draws the pointer
// and writes the file (or standard output), then the clipboard. Nothing is written on any
// failure. Without a file name the capture goes to the pictures folder under a name of its
// time that no file has; strftime sequences in a name are expanded for the time of the grab.
TCaptureOutcome RunCapture(const TCaptureRequest& Request, const TCommandBackend& Backend,
                           ICommandHost& Host, const TCaptureNaming& Naming = {});

}  // namespace snapdeck
