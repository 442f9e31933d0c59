// Which program serves a command line: only a selection, the clipboard and the editor need the
// window program; every other capture, the answers and the refusals are served without the toolkit.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "app/cli/CommandRoute.h"

namespace snapdeck {
namespace {

TEST(CommandRoute, OnlyASelectionTheClipboardAndTheEditorNeedTheWindowProgram) {
  const struct {
    std::vector<std::string_view> args;
    bool windows;
  } cases[] = {
      {{"desktop", "d.png"}, false},
      {{"window", "w.jpg"}, false},
      {{"region", "0,0,1x1", "-"}, false},
      {{"screen", "all", "s.gif"}, false},
      {{"--delay", "1", "--pointer", "desktop", "d.bmp"}, false},
      {{"select", "s.png"}, true},
      {{"--clipboard", "desktop", "d.png"}, true},
      {{"region", "0,0,1x1", "r.png", "--clipboard"}, true},
      {{"--help"}, false},
      {{"--version"}, false},
      {{"select"}, true},  // into the pictures folder
      {{"desktop"}, false},
      {{"bogus", "x.png"}, false},
      {{"edit", "x.png"}, true},
      {{"--edit", "desktop", "d.png"}, true},
      {{"edit"}, false},  // refused without the toolkit
      {{"record", "desktop", "d.gif"}, true},
      {{"record", "--stop"}, true},
  };
  for (const auto& c : cases) {
    const TCommandLine command = ParseCommandLine(c.args);
    EXPECT_EQ(NeedsWindowProgram(command), c.windows) << c.args.front() << " " << c.args.back();
  }
}

}  // namespace
}  // namespace snapdeck
