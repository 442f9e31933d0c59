// `snapdeck record` on a real headless sway: a terminal printing known lines recorded until
// SIGINT, whose last frame (decoded with giflib) must equal grim's picture of the screen at the
// stop. The screen is kept within 256 colours (a background of a few colours, windows without
// borders, a terminal font without antialiasing), so every frame is exact.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/desktop/wayland/WaylandTestSupport.h"
#include "tests/gif/AnimationOracle.h"

namespace snapdeck {
namespace {

using namespace snapdeck::test;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bands of four colours.
TPicture Bands(int Width, int Height) {
  static const std::uint32_t colours[] = {0x203040, 0x405060, 0x607080, 0x8090A0};
  TPicture picture{Width, Height, {}};
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) picture.Pixels.push_back(colours[(x / 40 + y / 30) % 4]);
  return picture;
}

class WaylandRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    SNAPDECK_REQUIRE_SWAY("grim", "foot");
    sway_ = SwayShowing(background_, {.Config = "default_border none\n"});
  }

  // grim's picture of the screen once three of them in a row, 100 ms apart, agree.
  TPicture AtRest() {
    TPicture shown = Grim(*sway_, "HEADLESS-1");
    for (int i = 0, same = 0; i < 300 && same < 2; ++i) {
      usleep(100000);
      TPicture now = Grim(*sway_, "HEADLESS-1");
      same = now == shown ? same + 1 : 0;
      shown = std::move(now);
    }
    return shown;
  }

  const TPicture background_ = Bands(640, 480);
  std::unique_ptr<SwayServer> sway_;
};

TEST_F(WaylandRecord, ATerminalRecordedUntilSigintEndsOnTheScreenAtTheStop) {
  const std::string dir = sway_->RuntimeDir();
  // The lines start once the recording runs (the file "go"), and the title becomes "done" after
  // the last one: the terminal has read every line by then, whatever the load did to the loop.
  const std::string go = dir + "/go";
  sway_->Start(
      {"foot", "--app-id", "lines", "--font", "monospace:size=10:antialias=false", "sh", "-c",
       "while [ ! -e " + go +
           " ]; do sleep 0.01; done; "
           "for i in $(seq 1 40); do echo known line $i; sleep 0.03; done; "
           "printf '\\033]2;done\\007'; exec sleep 600"},
      true);
  ASSERT_EQ(sway_->WaitFor({"sh", "-c", "swaymsg -t get_tree | grep -q '\"app_id\": \"lines\"'"})
                .ExitCode,
            0);
  const std::string file = dir + "/clip.gif";
  sway_->Start(
      {"sh", "-c",
       ProgramEnvironment() + " " + ProgramForAnyUser() + " record desktop " + file + " 2>" + dir +
           "/errors & echo $! >" + dir + "/pid; wait $!; echo $? >" + dir + "/status"},
      true);
  // The whole line: the program writes it at once.
  ASSERT_EQ(
      sway_->WaitFor({"grep", "-q", "snapdeck: recording .*ends it$", dir + "/errors"}).ExitCode, 0)
      << ReadAll(dir + "/errors");
  std::ofstream{go};
  ASSERT_EQ(
      sway_->WaitFor({"sh", "-c", "swaymsg -t get_tree | grep -q '\"name\": \"done\"'"}).ExitCode,
      0);
  // The screen at rest after the last line is the stop's picture.
  const TPicture reference = AtRest();
  ASSERT_EQ(::kill(std::stoi(ReadAll(dir + "/pid")), SIGINT), 0);
  ASSERT_EQ(sway_->WaitFor({"test", "-s", dir + "/status"}).ExitCode, 0);
  EXPECT_EQ(ReadAll(dir + "/status"), "0\n") << ReadAll(dir + "/errors");
  EXPECT_NE(ReadAll(dir + "/errors").find("\nsnapdeck: recorded "), std::string::npos)
      << ReadAll(dir + "/errors");

  const std::string bytes = ReadAll(file);
  const TDecodedAnimation decoded = DecodeAnimationWithGiflib({bytes.begin(), bytes.end()});
  ASSERT_EQ(decoded.Error, "");
  EXPECT_EQ(decoded.LoopCount, 0);
  EXPECT_GE(decoded.Frames.size(), 2u) << "the lines came while it recorded";
  ASSERT_EQ(decoded.Width, reference.Width);
  ASSERT_EQ(decoded.Height, reference.Height);
  const TPicture last{decoded.Width, decoded.Height, decoded.Frames.back().Pixels};
  EXPECT_EQ(FirstDifference(last, reference), "");
}

}  // namespace
}  // namespace snapdeck
