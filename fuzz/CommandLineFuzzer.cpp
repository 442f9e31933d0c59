// Fuzz target of the command-line parser. The fuzzer's bytes are the arguments, split at each
// zero byte (at most 16). Whatever they are, the parse must give one of its actions with a
// result that holds together: an error is one non-empty line; a capture or a recording has a
// delay within a day and, for a region, a rectangle that is not empty; a recording has a file,
// a rate and a length within their ranges. A capture or recording written back as a plain
// command line must parse to the same request. Anything else aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/CommandLine.h"

namespace {

using namespace snapdeck;

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "command_line: %s\n", What);
  std::abort();
}

// The request as arguments the parser must read back as the same request.
std::vector<std::string> Written(const TCaptureRequest& Request, const TRecordSettings* Record) {
  std::vector<std::string> args;
  if (Record != nullptr) {
    args.emplace_back("--fps=" + std::to_string(Record->Fps));
    if (Record->DurationMs > 0)
      args.emplace_back("--duration=" + std::to_string(Record->DurationMs / 1000) + "." +
                        std::to_string(1000 + Record->DurationMs % 1000).substr(1));
  }
  char delay[32];
  std::snprintf(delay, sizeof delay, "%lld.%03lld", static_cast<long long>(Request.DelayMs / 1000),
                static_cast<long long>(Request.DelayMs % 1000));
  args.push_back("--delay=" + std::string(delay));
  if (Request.Pointer) args.emplace_back("--pointer");
  if (Request.Clipboard) args.emplace_back("--clipboard");
  if (Request.Edit) args.emplace_back("--edit");
  // The words after "--", which may then begin with "--" themselves (a screen's name, a file).
  args.emplace_back("--");
  if (Record != nullptr) args.emplace_back("record");
  switch (Request.Kind) {
    case ckDesktop:
      args.emplace_back("desktop");
      break;
    case ckWindow:
      args.emplace_back("window");
      break;
    case ckSelect:
      args.emplace_back("select");
      break;
    case ckRegion: {
      args.emplace_back("region");
      const TRect& r = Request.Region;
      args.push_back(std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
                     std::to_string(std::int64_t{r.Right} - r.Left) + "x" +
                     std::to_string(std::int64_t{r.Bottom} - r.Top));
      break;
    }
    case ckScreen:
      args.emplace_back("screen");
      args.push_back(Request.Screen);
      break;
  }
  // No file: a name in the pictures folder.
  if (!Request.File.empty()) args.push_back(Request.File);
  return args;
}

TCommandLine Parse(const std::vector<std::string>& Args) {
  std::vector<std::string_view> views(Args.begin(), Args.end());
  return ParseCommandLine(views);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < Size && args.size() <= 16; ++i) {
    if (Data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(Data[i]));
    }
  }
  if (Size == 0) args.clear();
  if (args.size() > 16) args.resize(16);

  const TCommandLine parsed = Parse(args);
  switch (parsed.Action) {
    case caHelp:
    case caVersion:
    case caListMonitors:
    case caStopRecording:
      return 0;
    case caError:
      if (parsed.Error.empty()) Fail("an error without a text");
      if (parsed.Error.find('\n') != std::string::npos) Fail("an error of more than one line");
      return 0;
    case caEdit:
      if (parsed.Capture.File.empty()) Fail("an edit without a file");
      return 0;
    case caCapture:
      break;
    case caRecord:
      if (parsed.Record.Fps < kMinRecordFps || parsed.Record.Fps > kMaxRecordFps)
        Fail("a rate out of range");
      if (parsed.Record.DurationMs < 0 || parsed.Record.DurationMs > kMaxRecordMs)
        Fail("a length beyond an hour");
      if (parsed.Capture.Clipboard) Fail("a recording to the clipboard");
      break;
    default:
      Fail("an action beyond the seven");
  }
  const bool recording = parsed.Action == caRecord;
  const TCaptureRequest& request = parsed.Capture;
  if (recording && request.File.empty()) Fail("a recording without a file");
  if (request.DelayMs < 0 || request.DelayMs > 86'400'000) Fail("a delay beyond a day");
  if (request.Kind == ckRegion &&
      (request.Region.Right <= request.Region.Left || request.Region.Bottom <= request.Region.Top))
    Fail("an empty region");
  if (request.Kind == ckScreen && request.Screen.empty()) Fail("a screen without a name");

  const TCommandLine again = Parse(Written(request, recording ? &parsed.Record : nullptr));
  if (again.Action != parsed.Action) {
    std::fprintf(stderr, "%s\n", again.Error.c_str());
    Fail("the request written back is refused");
  }
  if (!(again.Capture == request)) Fail("the request written back parses to another");
  if (recording && !(again.Record == parsed.Record)) Fail("the recording written back differs");
  return 0;
}
