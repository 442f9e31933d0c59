// The recording loop against the test doubles: a screen whose picture changes with the host's
// clock (a clock of the test's own, which only the waits and the grabs move), grabs that take
// as long as a test says, stops, a screen that goes away, and the files that cannot be written.
// Each file is decoded with giflib and its frames compared with the pictures grabbed.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "app/capture/Recording.h"
#include "desktop/fakes/FakePointer.h"
#include "desktop/fakes/FakeScreenGrabber.h"
#include "desktop/fakes/FakeWindowQuery.h"
#include "platform/ScreenDevice.h"
#include "tests/gif/AnimationOracle.h"
#include "tests/support/TempDir.h"

namespace snapdeck {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kStart = 5000;

class FakeRecordHost : public IRecordHost {
 public:
  std::int64_t Now = kStart;
  std::int64_t StopAt = -1;  // the clock's time of a stop; -1: none
  std::optional<TRect> Selection;
  std::vector<std::int64_t> Reports;

  std::int64_t NowMs() override { return Now; }
  bool WaitUntil(std::int64_t Ms) override {
    if (StopAt >= 0 && Ms >= StopAt) {
      Now = std::max(Now, StopAt);
      return true;
    }
    Now = std::max(Now, Ms);
    return false;
  }
  std::optional<TRect> Select(const TMonitor&) override { return Selection; }
  void Recording(const TRect&, std::int64_t ElapsedMs) override { Reports.push_back(ElapsedMs); }
};

// A screen of bars that move one step every 100 ms of the host's clock; each grab takes the
// time its entry in Cost gives (0 where there is none) and is remembered.
class MovingScreen : public FakeScreenGrabber {
 public:
  MovingScreen(std::shared_ptr<IScreenDevice> Device, FakeRecordHost& Host)
      : FakeScreenGrabber(std::move(Device), {64, 48}), host_(Host) {
    Pixels = [this](std::int32_t X, std::int32_t Y) { return Picture(X, Y, host_.Now); };
  }
  static std::uint32_t Picture(std::int32_t X, std::int32_t Y, std::int64_t Ms) {
    static const std::uint32_t colours[] = {0x102030, 0xF0E0D0, 0x00FF00, 0x2050A0};
    return colours[static_cast<std::size_t>((X / 8 + Y / 12 + Ms / 100) % 4)];
  }
  bool CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height,
                TBitmap& Target) override {
    const std::size_t grab = GrabTimes.size();
    if (FailFrom >= 0 && static_cast<int>(grab) >= FailFrom) return false;
    GrabTimes.push_back(host_.Now);
    const bool copied = FakeScreenGrabber::CopyRect(X, Y, Width, Height, Target);
    if (auto cost = Cost.find(grab); cost != Cost.end()) host_.Now += cost->second;
    return copied;
  }

  std::map<std::size_t, std::int64_t> Cost;  // by the grab's number, from 0
  int FailFrom = -1;                         // the first grab that fails
  std::vector<std::int64_t> GrabTimes;       // the clock at each grab

 private:
  FakeRecordHost& host_;
};

class RecordingTest : public ::testing::Test {
 protected:
  TRecordOutcome Record(std::int64_t DurationMs, int Fps = 10) {
    TCaptureRequest request;
    request.Kind = kind;
    request.Region = Bounds(0, 0, 64, 48);
    request.File = file;
    return RunRecording(request, {DurationMs, Fps}, {&screen, &windows, &pointer}, host);
  }
  test::TDecodedAnimation Decoded() {
    std::ifstream in(file, std::ios::binary);
    return test::DecodeAnimationWithGiflib(
        {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }
  // The picture the screen showed Ms after the host's clock started, as the decoder's canvas
  // holds it.
  static std::vector<std::uint32_t> PictureAt(std::int64_t Ms) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) pixels.push_back(MovingScreen::Picture(x, y, kStart + Ms));
    return pixels;
  }
  // The decoded frames' delays, in ms.
  std::vector<int> Delays() {
    std::vector<int> delays;
    for (const auto& frame : Decoded().Frames) delays.push_back(frame.DelayMs);
    return delays;
  }

  std::shared_ptr<FakeScreenDevice> device = std::make_shared<FakeScreenDevice>(32);
  ScopedScreenDevice installed{device};
  FakeRecordHost host;
  MovingScreen screen{device, host};
  FakeWindowQuery windows;
  FakePointer pointer;
  TCaptureKind kind = ckRegion;
  test::TTempDir dir;
  std::string file = dir / "clip.gif";
};

TEST_F(RecordingTest, GrabsEveryTickUntilTheDurationAndWritesWhatWasGrabbed) {
  const TRecordOutcome outcome = Record(1000, 20);
  ASSERT_EQ(outcome.Status, kExitWritten) << outcome.Error;
  EXPECT_TRUE(outcome.Written);
  EXPECT_EQ(outcome.Summary.Frames, 20);
  EXPECT_EQ(outcome.Summary.Dropped, 0);
  EXPECT_EQ(outcome.Summary.DurationMs, 1000);
  EXPECT_EQ(outcome.Summary.Bytes, static_cast<std::int64_t>(fs::file_size(file)));
  ASSERT_EQ(screen.GrabTimes.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i)
    EXPECT_EQ(screen.GrabTimes[i], kStart + 50 * static_cast<std::int64_t>(i));
  // The picture moves every 100 ms, so every other frame changes nothing and is merged.
  const auto decoded = Decoded();
  ASSERT_EQ(decoded.Error, "");
  ASSERT_EQ(decoded.Frames.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(decoded.Frames[i].DelayMs, 100);
    EXPECT_TRUE(decoded.Frames[i].Pixels == PictureAt(100 * static_cast<std::int64_t>(i))) << i;
  }
  EXPECT_EQ(host.Reports.front(), 0);
  EXPECT_EQ(host.Reports.size(), 1u);  // the end comes before a second has been reported
}

TEST_F(RecordingTest, LateGrabsAreDroppedAndTheFrameBeforeLastsLonger) {
  // Grab 3 takes 250 ms: the tick of 400 ms has passed by then, the one of 500 ms has not.
  screen.Cost[3] = 250;
  const TRecordOutcome outcome = Record(1000);
  ASSERT_EQ(outcome.Status, kExitWritten) << outcome.Error;
  EXPECT_EQ(outcome.Summary.Frames, 9);
  EXPECT_EQ(outcome.Summary.Dropped, 1);
  EXPECT_EQ(outcome.Summary.DurationMs, 1000);
  EXPECT_EQ(Delays(), std::vector<int>({100, 100, 100, 200, 100, 100, 100, 100, 100}));
}

TEST_F(RecordingTest, StopEndsTheFileAtTheStop) {
  host.StopAt = kStart + 450;
  const TRecordOutcome outcome = Record(0);
  ASSERT_EQ(outcome.Status, kExitWritten) << outcome.Error;
  EXPECT_EQ(outcome.Summary.Frames, 5);
  EXPECT_EQ(outcome.Summary.DurationMs, 450);
  EXPECT_EQ(Delays(), std::vector<int>({100, 100, 100, 100, 50}));
  EXPECT_TRUE(Decoded().Frames.back().Pixels == PictureAt(400));
}

TEST_F(RecordingTest, AScreenThatGoesAwayLeavesTheFramesSoFar) {
  screen.FailFrom = 4;
  const TRecordOutcome outcome = Record(1000);
  EXPECT_EQ(outcome.Status, kExitFailed);
  EXPECT_TRUE(outcome.Written);
  EXPECT_EQ(outcome.Summary.Frames, 4);
  EXPECT_EQ(outcome.Summary.DurationMs, 400);
  EXPECT_EQ(outcome.Error, "the display went away: " + SummaryText(outcome.Summary, file));
  const auto decoded = Decoded();
  ASSERT_EQ(decoded.Error, "");
  ASSERT_EQ(decoded.Frames.size(), 4u);
  EXPECT_TRUE(decoded.Frames.back().Pixels == PictureAt(300));
}

TEST_F(RecordingTest, FailuresLeaveNoFileAndAnEarlierOneAsItWas) {
  const std::string earlier = "an earlier file";
  const struct {
    const char* Name;
    std::function<void()> Arrange;
    std::string Error;
  } cases[] = {
      {"a folder that cannot be written is refused before a grab",
       [&] { file = dir / "missing/clip.gif"; },
       "Cannot create file " + (dir / "missing/clip.gif")},
      {"a screen that cannot be read at all", [&] { screen.Readable = false; },
       "the screen cannot be read"},
      {"no frame before the screen went away", [&] { screen.FailFrom = 0; },
       "the screen could not be read"},
      {"a stop during the delay", [&] { host.StopAt = host.Now + 10; },
       "the recording was stopped before it began"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    file = dir / "clip.gif";
    std::ofstream(file) << earlier;
    screen.GrabTimes.clear();
    screen.Readable = true;
    screen.FailFrom = -1;
    host.StopAt = -1;
    c.Arrange();
    TCaptureRequest request;
    request.Kind = ckDesktop;
    request.File = file;
    request.DelayMs = 500;
    const TRecordOutcome outcome =
        RunRecording(request, {1000, 10}, {&screen, &windows, &pointer}, host);
    EXPECT_EQ(outcome.Status, kExitFailed);
    EXPECT_FALSE(outcome.Written);
    // (The file stream adds the system's reason to its message.)
    EXPECT_EQ(outcome.Error.rfind(c.Error, 0), 0u) << outcome.Error;
    EXPECT_TRUE(screen.GrabTimes.empty());
    std::ifstream in(dir / "clip.gif");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              earlier);
    EXPECT_EQ(dir.Names(), std::vector<std::string>({"clip.gif"}));
  }
}

TEST_F(RecordingTest, AFullDiskKeepsTheEarlierFileAndLeavesNoTemporary) {
  std::ofstream(file) << "an earlier file";
  // A file-size limit fails the writes as a full disk does (the file stream ignores SIGXFSZ).
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 1500;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  screen.Pixels = [this](std::int32_t X, std::int32_t Y) {
    return static_cast<std::uint32_t>((X * 2654435761u) ^ (Y * 40503u) ^ (host.Now * 7919u)) &
           0xFFFFFF;
  };
  const TRecordOutcome outcome = Record(3000);
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(outcome.Status, kExitFailed);
  EXPECT_FALSE(outcome.Written);
  // The write's own message follows (with the system's reason).
  EXPECT_EQ(outcome.Error.rfind("cannot write " + file + ": Stream write error", 0), 0u)
      << outcome.Error;
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "an earlier file");
  EXPECT_EQ(dir.Names(), std::vector<std::string>({"clip.gif"}));
}

TEST_F(RecordingTest, SelectRecordsTheDraggedRectangleOrGivesUp) {
  kind = ckSelect;
  EXPECT_EQ(Record(500).Status, kExitCancelled);
  EXPECT_FALSE(fs::exists(file));
  host.Selection = Bounds(8, 12, 16, 10);
  const TRecordOutcome outcome = Record(500);
  ASSERT_EQ(outcome.Status, kExitWritten) << outcome.Error;
  const auto decoded = Decoded();
  EXPECT_EQ(decoded.Width, 16);
  EXPECT_EQ(decoded.Height, 10);
  EXPECT_EQ(screen.Calls.back(), "CopyRect 8 12 16 10");
}

TEST(RecordingTexts, RatesInHundredthsAndTheSummary) {
  const struct {
    int Fps;
    const char* Text;
  } cases[] = {
      {10, "frames 10 hundredths of a second apart"},
      {25, "frames 4 hundredths of a second apart"},
      {30, "frames 3 or 4 hundredths of a second apart, 30 fps on average"},
      {40, "frames 2 or 3 hundredths of a second apart, 40 fps on average"},
      {50, "frames 2 hundredths of a second apart"},
  };
  for (const auto& c : cases) EXPECT_EQ(FrameRateText(c.Fps), c.Text);
  EXPECT_EQ(SummaryText({126, 3, 4200, 1'520'000}, "a.gif"),
            "recorded 4.20 s into a.gif: 126 frames (3 dropped), 1.52 MB");
}

}  // namespace
}  // namespace snapdeck
