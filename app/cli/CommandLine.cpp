// The parser of the command line: options, the command and its argument, the target file.

#include "app/cli/CommandLine.h"

#include <charconv>
#include <limits>
#include <optional>

#include "platform/Messages.h"

namespace snapdeck {

namespace {

constexpr std::int64_t kMaxDelayMs = 86'400'000;

// A whole decimal number (optionally negative when Signed) that fits 32 bits; the whole of
// Text must be the number.
std::optional<std::int32_t> ParseInt(std::string_view text, bool isSigned) {
  if (text.empty() || text.front() == '+') return std::nullopt;
  if (!isSigned && text.front() == '-') return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "X,Y,WxH" with a width and height of at least 1 and a far corner within 32 bits.
std::optional<TRect> ParseRegion(std::string_view text) {
  const auto comma1 = text.find(',');
  if (comma1 == std::string_view::npos) return std::nullopt;
  const auto comma2 = text.find(',', comma1 + 1);
  if (comma2 == std::string_view::npos) return std::nullopt;
  const auto times = text.find('x', comma2 + 1);
  if (times == std::string_view::npos) return std::nullopt;
  const auto x = ParseInt(text.substr(0, comma1), true);
  const auto y = ParseInt(text.substr(comma1 + 1, comma2 - comma1 - 1), true);
  const auto w = ParseInt(text.substr(comma2 + 1, times - comma2 - 1), false);
  const auto h = ParseInt(text.substr(times + 1), false);
  if (!x || !y || !w || !h || *w < 1 || *h < 1) return std::nullopt;
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  if (std::int64_t{*x} + *w > kMax || std::int64_t{*y} + *h > kMax) return std::nullopt;
  return Bounds(*x, *y, *w, *h);
}

// Seconds as digits with an optional fraction of up to three digits, in milliseconds.
std::optional<std::int64_t> ParseDelay(std::string_view text) {
  const auto point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() || whole.size() > 5) return std::nullopt;
  if (point != std::string_view::npos && (fraction.empty() || fraction.size() > 3))
    return std::nullopt;
  std::int64_t ms = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    ms = ms * 10 + (c - '0');
  }
  ms *= 1000;
  std::int64_t scale = 100;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    ms += (c - '0') * scale;
    scale /= 10;
  }
  if (ms > kMaxDelayMs) return std::nullopt;
  return ms;
}

std::optional<TCaptureKind> KindOf(std::string_view word) {
  if (word == "desktop") return ckDesktop;
  if (word == "window") return ckWindow;
  if (word == "select") return ckSelect;
  if (word == "region") return ckRegion;
  if (word == "screen") return ckScreen;
  return std::nullopt;
}

TCommandLine Error(std::string text) {
  TCommandLine result;
  result.Action = caError;
  result.Error = std::move(text);
  return result;
}

// Whether Name ends in ".gif", in any letter case.
bool IsGifName(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".gif";
}

// The argument between quotes, with control characters written as \xHH so that the message
// stays one line whatever the argument holds.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 at -O3 takes the inlined insert of "\"" + a string for a copy onto itself of some
// exabytes (its -Wrestrict false positive on operator+ with a temporary string).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string Quoted(std::string_view text) {
  return "\"" + EscapeControls(text) + "\"";
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string_view>& Args) {
  TCaptureRequest request;
  TRecordSettings record;
  std::vector<std::string_view> words;
  bool help = false;
  bool version = false;
  bool listMonitors = false;
  bool optionsEnded = false;
  bool stop = false;
  std::string_view recordOption;  // the first option that only a recording takes
  std::size_t i = 0;
  // Whether Arg is the option Name, given as "NAME VALUE" or "NAME=VALUE"; Value is its value,
  // and Missing tells that none followed.
  std::string_view value;
  bool missing = false;
  auto valueOf = [&](std::string_view arg, std::string_view name) {
    if (arg == name) {
      missing = i + 1 >= Args.size();
      value = missing ? std::string_view() : Args[++i];
      return true;
    }
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
      missing = false;
      value = arg.substr(name.size() + 1);
      return true;
    }
    return false;
  };
  for (; i < Args.size(); ++i) {
    const std::string_view arg = Args[i];
    // -h is --help, as most programs take it.
    if (!optionsEnded && arg == "-h") {
      help = true;
      continue;
    }
    if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
      words.push_back(arg);
      continue;
    }
    if (arg == "--stop") {
      stop = true;
      if (recordOption.empty()) recordOption = "--stop";
    } else if (valueOf(arg, "--duration")) {
      if (missing) return Error("--duration needs a number of seconds");
      const auto ms = ParseDelay(value);
      if (!ms || *ms == 0 || *ms > kMaxRecordMs)
        return Error("--duration takes seconds above 0 and up to 3600 (one hour), not " +
                     Quoted(value));
      record.DurationMs = *ms;
      if (recordOption.empty()) recordOption = "--duration";
    } else if (valueOf(arg, "--fps")) {
      if (missing) return Error("--fps needs a number of frames a second");
      const auto fps = ParseInt(value, false);
      if (!fps || *fps < kMinRecordFps || *fps > kMaxRecordFps)
        return Error("--fps takes a whole number from 10 to 50, not " + Quoted(value));
      record.Fps = *fps;
      if (recordOption.empty()) recordOption = "--fps";
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--list-monitors") {
      listMonitors = true;
    } else if (arg == "--pointer") {
      request.Pointer = true;
    } else if (arg == "--clipboard") {
      request.Clipboard = true;
    } else if (arg == "--edit") {
      request.Edit = true;
    } else if (valueOf(arg, "--delay")) {
      if (missing) return Error("--delay needs a number of seconds");
      const auto ms = ParseDelay(value);
      if (!ms)
        return Error("--delay takes seconds from 0 to 86400, such as 2 or 0.5, not " +
                     Quoted(value));
      request.DelayMs = *ms;
    } else {
      return Error("unknown option " + Quoted(arg));
    }
  }
  if (help) return {caHelp, {}, {}, {}};
  if (version) return {caVersion, {}, {}, {}};
  if (listMonitors) return {caListMonitors, {}, {}, {}};
  if (words.empty()) return Error("no command given");
  if (words.front() == "help" && words.size() == 1) return {caHelp, {}, {}, {}};
  const bool recording = words.front() == "record";
  if (!recording && !recordOption.empty())
    return Error(std::string(recordOption) + " is an option of record");
  if (words.front() == "edit") {
    if (request.DelayMs != 0 || request.Pointer || request.Clipboard || request.Edit)
      return Error("edit takes no capture options");
    if (words.size() < 2 || words[1].empty()) return Error("edit needs the FILE to edit");
    if (words.size() > 2) return Error("unexpected argument " + Quoted(words[2]));
    TCommandLine edit;
    edit.Action = caEdit;
    edit.Capture.File = std::string(words[1]);
    return edit;
  }

  if (recording) {
    words.erase(words.begin());
    if (stop) {
      if (!words.empty()) return Error("record --stop takes no other argument");
      TCommandLine result;
      result.Action = caStopRecording;
      return result;
    }
    if (request.Clipboard || request.Edit) {
      return Error(std::string(request.Clipboard ? "--clipboard" : "--edit") +
                   " is for captures, not for record");
    }
    if (words.empty())
      return Error(
          "record needs desktop, window, select, region X,Y,WxH or screen N|NAME, and "
          "a file");
    if (!KindOf(words.front()))
      return Error("record takes desktop, window, select, region X,Y,WxH or screen N|NAME, not " +
                   Quoted(words.front()));
  }

  const auto kind = KindOf(words.front());
  if (!kind) return Error("unknown command " + Quoted(words.front()));
  request.Kind = *kind;
  const bool takesArgument = *kind == ckRegion || *kind == ckScreen;
  const std::size_t commandWords = takesArgument ? 2 : 1;
  if (words.size() < commandWords) {
    if (*kind == ckRegion) return Error("region needs X,Y,WxH");
    return Error("screen needs N, NAME or all");
  }
  if (words.size() > commandWords + 1)
    return Error("unexpected argument " + Quoted(words[commandWords + 1]));
  if (*kind == ckRegion) {
    const auto region = ParseRegion(words[1]);
    if (!region) {
      return Error("region takes X,Y,WxH (such as 0,0,640x480, width and height at least 1), not " +
                   Quoted(words[1]));
    }
    request.Region = *region;
  } else if (*kind == ckScreen) {
    if (words[1].empty()) return Error("screen needs N, NAME or all");
    request.Screen = std::string(words[1]);
  }
  if (words.size() > commandWords) {
    request.File = std::string(words.back());
    if (request.File.empty()) return Error("the file name is empty");
  }
  if (!recording) return {caCapture, request, {}, {}};
  if (request.File.empty()) return Error("record needs a file name ending in .gif");
  if (!IsGifName(request.File))
    return Error("record writes GIF: the file name must end in .gif, not " + Quoted(request.File));
  return {caRecord, request, {}, record};
}

std::string VersionLine() {
  return std::string("snapdeck ") + SNAPDECK_VERSION;
}

}  // namespace snapdeck
