// The command line's parser: every command with its argument, the options wherever they
// stand, and the refusals with their messages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/capture/BackendChoice.h"
#include "app/cli/CommandHelp.h"
#include "app/cli/CommandLine.h"

namespace snapdeck {
namespace {

TCommandLine Parse(const std::vector<std::string_view>& args) {
  return ParseCommandLine(args);
}

TCaptureRequest Request(TCaptureKind kind, std::string file) {
  TCaptureRequest r;
  r.Kind = kind;
  r.File = std::move(file);
  return r;
}

TEST(CommandLine, CapturesWithTheirArgumentsAndOptions) {
  auto region = Request(ckRegion, "r.gif");
  region.Region = Bounds(-10, 20, 300, 200);
  auto screenAll = Request(ckScreen, "all.png");
  screenAll.Screen = "all";
  auto screenNamed = Request(ckScreen, "-");
  screenNamed.Screen = "DUMMY1";
  auto delayed = Request(ckDesktop, "d.jpg");
  delayed.DelayMs = 2500;
  delayed.Pointer = true;
  delayed.Clipboard = true;
  auto pointerOnly = Request(ckWindow, "");
  pointerOnly.Pointer = true;
  auto screenAllUnnamed = Request(ckScreen, "");
  screenAllUnnamed.Screen = "all";
  auto edited = Request(ckSelect, "s.png");
  edited.Edit = true;
  auto dashed = Request(ckWindow, "--odd.bmp");
  dashed.DelayMs = 10;
  const struct {
    std::vector<std::string_view> args;
    TCaptureRequest expected;
  } cases[] = {
      {{"desktop", "d.png"}, Request(ckDesktop, "d.png")},
      {{"window", "w.JPG"}, Request(ckWindow, "w.JPG")},
      {{"select", "-"}, Request(ckSelect, "-")},
      {{"region", "-10,20,300x200", "r.gif"}, region},
      {{"screen", "all", "all.png"}, screenAll},
      {{"screen", "DUMMY1", "-"}, screenNamed},
      {{"--delay", "2.5", "--pointer", "desktop", "--clipboard", "d.jpg"}, delayed},
      {{"desktop", "d.jpg", "--clipboard", "--delay=2.500", "--pointer"}, delayed},
      {{"--delay", "0.01", "window", "--", "--odd.bmp"}, dashed},
      {{"select", "--edit", "s.png"}, edited},
      // Without FILE the program names the file.
      {{"desktop"}, Request(ckDesktop, "")},
      {{"--pointer", "window"}, pointerOnly},
      {{"screen", "all"}, screenAllUnnamed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.File);
    const TCommandLine parsed = Parse(c.args);
    ASSERT_EQ(parsed.Action, caCapture) << parsed.Error;
    EXPECT_EQ(parsed.Capture, c.expected);
  }
}

TEST(CommandLine, EditTakesOneFile) {
  for (const std::vector<std::string_view>& args :
       {std::vector<std::string_view>{"edit", "shot.png"}, {"--", "edit", "shot.png"}}) {
    const TCommandLine parsed = Parse(args);
    ASSERT_EQ(parsed.Action, caEdit) << parsed.Error;
    EXPECT_EQ(parsed.Capture.File, "shot.png");
  }
  EXPECT_EQ(Parse({"edit", "--", "--odd.gif"}).Capture.File, "--odd.gif");
}

TEST(CommandLine, RecordTakesACaptureCommandItsRateAndLength) {
  auto region = Request(ckRegion, "r.GIF");
  region.Region = Bounds(0, 0, 640, 480);
  auto screen = Request(ckScreen, "s.gif");
  screen.Screen = "1";
  auto delayed = Request(ckSelect, "s.gif");
  delayed.DelayMs = 1500;
  delayed.Pointer = true;
  const struct {
    std::vector<std::string_view> args;
    TCaptureRequest capture;
    TRecordSettings record;
  } cases[] = {
      {{"record", "desktop", "d.gif"}, Request(ckDesktop, "d.gif"), {0, kDefaultRecordFps}},
      {{"record", "--duration", "10", "window", "w.gif"}, Request(ckWindow, "w.gif"), {10000, 30}},
      {{"--fps=50", "record", "region", "0,0,640x480", "r.GIF", "--duration=3600"},
       region,
       {3'600'000, 50}},
      {{"record", "screen", "1", "--fps", "10", "s.gif", "--duration", "0.25"}, screen, {250, 10}},
      {{"--pointer", "--delay", "1.5", "record", "select", "s.gif"}, delayed, {0, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capture.File);
    const TCommandLine parsed = Parse(c.args);
    ASSERT_EQ(parsed.Action, caRecord) << parsed.Error;
    EXPECT_EQ(parsed.Capture, c.capture);
    EXPECT_EQ(parsed.Record, c.record);
  }
  EXPECT_EQ(Parse({"record", "--stop"}).Action, caStopRecording);
  EXPECT_EQ(Parse({"--stop", "record"}).Action, caStopRecording);
}

TEST(CommandLine, RecordRefusalsSayWhatIsWrong) {
  const struct {
    std::vector<std::string_view> args;
    const char* error;
  } cases[] = {
      {{"record"},
       "record needs desktop, window, select, region X,Y,WxH or screen N|NAME, and a file"},
      {{"record", "movie", "m.gif"},
       "record takes desktop, window, select, region X,Y,WxH or screen N|NAME, not \"movie\""},
      {{"record", "desktop"}, "record needs a file name ending in .gif"},
      {{"record", "desktop", "d.png"},
       "record writes GIF: the file name must end in .gif, not \"d.png\""},
      {{"record", "desktop", "-"}, "record writes GIF: the file name must end in .gif, not \"-\""},
      {{"record", "--clipboard", "desktop", "d.gif"},
       "--clipboard is for captures, not for record"},
      {{"record", "--stop", "desktop"}, "record --stop takes no other argument"},
      {{"desktop", "d.png", "--fps", "20"}, "--fps is an option of record"},
      {{"--duration", "5", "desktop"}, "--duration is an option of record"},
      {{"--stop", "desktop"}, "--stop is an option of record"},
      {{"record", "--fps", "9", "desktop", "d.gif"},
       "--fps takes a whole number from 10 to 50, not \"9\""},
      {{"record", "--fps=51", "desktop", "d.gif"},
       "--fps takes a whole number from 10 to 50, not \"51\""},
      {{"record", "--fps", "2x", "desktop", "d.gif"},
       "--fps takes a whole number from 10 to 50, not \"2x\""},
      {{"record", "desktop", "d.gif", "--fps"}, "--fps needs a number of frames a second"},
      {{"record", "--duration", "0", "desktop", "d.gif"},
       "--duration takes seconds above 0 and up to 3600 (one hour), not \"0\""},
      {{"record", "--duration=3600.001", "desktop", "d.gif"},
       "--duration takes seconds above 0 and up to 3600 (one hour), not \"3600.001\""},
      {{"record", "desktop", "d.gif", "--duration"}, "--duration needs a number of seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const TCommandLine parsed = Parse(c.args);
    EXPECT_EQ(parsed.Action, caError);
    EXPECT_EQ(parsed.Error, c.error);
  }
}

TEST(CommandLine, HelpAndVersionWinOverEverythingElse) {
  EXPECT_EQ(Parse({"--help"}).Action, caHelp);
  EXPECT_EQ(Parse({"desktop", "--help"}).Action, caHelp);
  // The short option and the command word that users try first.
  EXPECT_EQ(Parse({"-h"}).Action, caHelp);
  EXPECT_EQ(Parse({"help"}).Action, caHelp);
  EXPECT_EQ(Parse({"desktop", "-h"}).Action, caHelp);
  // After "--", -h is a file name.
  EXPECT_EQ(Parse({"desktop", "--", "-h"}).Capture.File, "-h");
  EXPECT_EQ(Parse({"--version"}).Action, caVersion);
  EXPECT_EQ(Parse({"region", "bad", "--version"}).Action, caVersion);
  EXPECT_EQ(VersionLine().rfind("snapdeck ", 0), 0u);
}

// Every command and option that the help lists is one that the command line takes, and the
// help reads whole for every desktop it can speak of.
TEST(CommandLine, HelpListsWhatTheParserTakes) {
  for (const auto audience : {haX11, haWayland, haManual})
    EXPECT_NO_THROW(CommandLineHelp(audience)) << int(audience);
  const THelpPage& page = CommandLinePage();
  std::size_t checked = 0;
  for (const THelpSection& section : page.Sections) {
    for (const THelpItem& item : section.Items) {
      std::vector<std::string> args;
      if (section.Title == "Commands") {
        args = {std::string(item.Name), "0,0,1x1", "f.png"};
      } else if (section.Title == "Options") {
        args = {std::string(item.Name)};
        if (!item.Argument.empty()) {
          const std::string_view value = item.Argument;
          args.emplace_back(value == "SECONDS" ? "1" : value.substr(0, value.find('|')));
        }
        args.insert(args.end(), {"desktop", "f.png"});
      } else {
        continue;
      }
      SCOPED_TRACE(item.Name);
      TakeBackendOption(args);
      const TCommandLine parsed = Parse({args.begin(), args.end()});
      EXPECT_EQ(parsed.Error.find("unknown"), std::string::npos) << parsed.Error;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0u) << "the help lists its commands and options";
}

TEST(CommandLine, RefusalsSayWhatIsWrong) {
  const struct {
    std::vector<std::string_view> args;
    const char* error;
  } cases[] = {
      {{}, "no command given"},
      {{"shoot", "f.png"}, "unknown command \"shoot\""},
      {{"desktop", "a.png", "b.png"}, "unexpected argument \"b.png\""},
      {{"desktop", ""}, "the file name is empty"},
      {{"--pointr", "desktop", "f.png"}, "unknown option \"--pointr\""},
      {{"desktop", "f.png", "--delay"}, "--delay needs a number of seconds"},
      {{"region"}, "region needs X,Y,WxH"},
      // The rectangle is what is missing, not the file.
      {{"region", "shot.png"},
       "region takes X,Y,WxH (such as 0,0,640x480, width and height at least 1), not "
       "\"shot.png\""},
      {{"screen"}, "screen needs N, NAME or all"},
      {{"screen", "0", "a.png", "b.png"}, "unexpected argument \"b.png\""},
      {{"screen", "", "f.png"}, "screen needs N, NAME or all"},
      {{"edit"}, "edit needs the FILE to edit"},
      {{"edit", ""}, "edit needs the FILE to edit"},
      {{"edit", "a.png", "b.png"}, "unexpected argument \"b.png\""},
      {{"--delay", "1", "edit", "a.png"}, "edit takes no capture options"},
      {{"edit", "a.png", "--edit"}, "edit takes no capture options"},
      // A control character in an argument cannot break the message's one line.
      {{"sho\not", "f.png"}, "unknown command \"sho\\x0aot\""},
      {{"--delay", "1\r", "desktop", "f.png"},
       "--delay takes seconds from 0 to 86400, such as 2 or 0.5, not \"1\\x0d\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const TCommandLine parsed = Parse(c.args);
    EXPECT_EQ(parsed.Action, caError);
    EXPECT_EQ(parsed.Error, c.error);
  }
}

TEST(CommandLine, RegionsAndDelaysOutsideTheirRangeAreRefused) {
  for (const char* region :
       {"1,2,3", "1,2,3x", "1,2,x4", "a,2,3x4", "1,2,0x4", "1,2,3x0", "1,2,-3x4", "1,2,+3x4",
        "1 ,2,3x4", "1,2,3x4,", "2147483647,0,1x1", "0,2147483000,1x1000", "99999999999,0,1x1"}) {
    const TCommandLine parsed = Parse({"region", region, "f.bmp"});
    EXPECT_EQ(parsed.Action, caError) << region;
    EXPECT_NE(parsed.Error.find(region), std::string::npos) << parsed.Error;
  }
  EXPECT_EQ(Parse({"region", "2147483646,-5,1x1", "f.bmp"}).Capture.Region,
            (TRect{2147483646, -5, 2147483647, -4}));
  for (const char* delay : {"-1", "x", "1.", ".5", "1.2345", "86400.001", "100000", "1e3", ""}) {
    const TCommandLine parsed = Parse({"--delay", delay, "desktop", "f.bmp"});
    EXPECT_EQ(parsed.Action, caError) << delay;
  }
  EXPECT_EQ(Parse({"--delay", "86400", "desktop", "f.bmp"}).Capture.DelayMs, 86'400'000);
  EXPECT_EQ(Parse({"--delay", "0", "desktop", "f.bmp"}).Capture.DelayMs, 0);
}

}  // namespace
}  // namespace snapdeck
