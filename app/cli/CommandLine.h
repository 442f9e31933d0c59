#pragma once
// The command line of `snapdeck`: captures from scripts and desktop shortcuts. Parsing is a
// pure function of the arguments, so that it is tested (and fuzzed) without a display.
//
//   snapdeck [OPTIONS] desktop [FILE]            the primary monitor
//   snapdeck [OPTIONS] window [FILE]             the foreground window with its frame
//   snapdeck [OPTIONS] select [FILE]             a rectangle dragged on the frozen primary monitor
//   snapdeck [OPTIONS] region X,Y,WxH [FILE]     a rectangle of the screen, in root-window pixels
//   snapdeck [OPTIONS] screen N|NAME|all [FILE]  one monitor by number or name, or the whole
//                                                screen
//   snapdeck edit FILE                           marks up a PNG, JPEG, BMP or GIF image
//   snapdeck [OPTIONS] record COMMAND [ARGUMENT] FILE.gif   a recording of that rectangle
//   snapdeck record --stop                       stops the recording that runs
//   options: --delay SECONDS, --pointer, --clipboard, --edit; --duration SECONDS, --fps N
//   (record); --help, --version

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"

namespace snapdeck {

enum TCaptureKind : std::uint8_t {
  ckDesktop,
  ckWindow,
  ckSelect,
  ckRegion,
  ckScreen,
};

// A capture asked for on the command line.
struct TCaptureRequest {
  TCaptureKind Kind = ckDesktop;
  TRect Region;              // ckRegion: never empty, corners within 32 bits
  std::string Screen;        // ckScreen: "all", a monitor number (from 0) or a name
  std::string File;          // the target; "-" is PNG on standard output; empty: a name of
                             // the capture's time in the pictures folder
  std::int64_t DelayMs = 0;  // waited before the capture
  bool Pointer = false;      // draw the mouse pointer into the capture
  bool Clipboard = false;    // also put the capture on the clipboard
  bool Edit = false;         // mark the capture up in the editor before it is written
  friend bool operator==(const TCaptureRequest&, const TCaptureRequest&) = default;
};

enum TCommandAction : std::uint8_t {
  caCapture,
  caHelp,
  caVersion,
  caListMonitors,  // the hidden --list-monitors: the names of the monitors, for completions
  caError,
  caEdit,
  caRecord,
  caStopRecording,
};

// The frame rates a recording takes, and the one it has without --fps.
inline constexpr int kMinRecordFps = 10;
inline constexpr int kMaxRecordFps = 50;
inline constexpr int kDefaultRecordFps = 30;
// The longest recording.
inline constexpr std::int64_t kMaxRecordMs = 3'600'000;

// How a recording runs, besides the rectangle and the file of its capture request.
struct TRecordSettings {
  std::int64_t DurationMs = 0;  // 0: until it is stopped
  int Fps = kDefaultRecordFps;
  friend bool operator==(const TRecordSettings&, const TRecordSettings&) = default;
};

struct TCommandLine {
  TCommandAction Action = caError;
  TCaptureRequest Capture;  // caCapture, caRecord (File ends in .gif; no clipboard); caEdit:
                            // File is the image to edit
  std::string Error;        // caError: one line, without the program's name
  TRecordSettings Record;   // caRecord
};

// The command line without the program's name. No arguments at all is an error here (the
// program then starts its window instead). Options may come before or after the command;
// "--" ends them; "--delay=S" equals "--delay S" (and so for --duration and --fps). SECONDS is
// a decimal number of at most 86400 (a --duration: above 0 and at most 3600), with at most
// three digits after the point.
TCommandLine ParseCommandLine(const std::vector<std::string_view>& Args);

// The version line of --version. The text of --help is app/cli/CommandHelp.h's.
std::string VersionLine();

}  // namespace snapdeck
