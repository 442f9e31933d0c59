// The command-line captures against the test doubles of the back end: the rectangle each
// command grabs, the refusals (with no file left), the cancelled selection and the pointer.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "app/capture/CommandCapture.h"
#include "desktop/fakes/FakePointer.h"
#include "desktop/fakes/FakeScreenGrabber.h"
#include "desktop/fakes/FakeWindowQuery.h"
#include "platform/Bitmap.h"
#include "platform/ScreenDevice.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace snapdeck {
namespace {

class FakeCommandHost : public ICommandHost {
 public:
  std::vector<std::string> calls;
  std::optional<TRect> selection;  // what the user drags; none: Escape
  IScreenGrabber* screen = nullptr;

  void Wait(std::int64_t ms) override { calls.push_back("wait " + std::to_string(ms)); }
  std::optional<TRect> SelectInto(const TMonitor& monitor, TPicture& capture) override {
    calls.push_back("select on " + monitor.Name);
    if (selection) {
      capture.Bitmap().SetSize(selection->Width(), selection->Height());
      screen->CopyRect(selection->Left, selection->Top, selection->Width(), selection->Height(),
                       capture.Bitmap());
    }
    return selection;
  }
  std::string clipboardFailure;  // thrown by CopyToClipboard when not empty
  std::string clipboardPath;     // the file that the last copy named
  void CopyToClipboard(TPicture& capture, const std::string& path) override {
    calls.push_back("clipboard " + std::to_string(capture.Bitmap().Width()));
    clipboardPath = path;
    if (!clipboardFailure.empty()) throw std::runtime_error(clipboardFailure);
  }
  void WriteStandardOutput(std::span<const std::uint8_t>) override { calls.push_back("stdout"); }
};

class CommandCaptureTest : public ::testing::Test {
 protected:
  CommandCaptureTest() {
    screen.MonitorList = {{"LEFT", {0, 0, 1920, 1080}, false},
                          {"RIGHT", {1920, 0, 3200, 1024}, true}};
    host.screen = &screen;
  }

  TCaptureOutcome Run(TCaptureRequest request) {
    screen.Calls.clear();
    return RunCapture(request, {&screen, &windows, &pointer}, host);
  }
  TCaptureRequest Request(TCaptureKind kind, const std::string& name = "c.bmp") {
    TCaptureRequest r;
    r.Kind = kind;
    r.File = dir / name;
    return r;
  }
  // The grab the last run asked of the screen.
  std::string Grab() const {
    for (const auto& call : screen.Calls)
      if (call.rfind("CopyRect", 0) == 0) return call;
    return "none";
  }

  std::shared_ptr<FakeScreenDevice> device = std::make_shared<FakeScreenDevice>(32);
  ScopedScreenDevice installed{device};
  FakeScreenGrabber screen{device, {3200, 1080}};
  FakeWindowQuery windows;
  FakePointer pointer;
  FakeCommandHost host;
  test::TTempDir dir;
};

TEST_F(CommandCaptureTest, EachCommandGrabsItsRectangle) {
  windows.Foreground = 7;
  windows.Rects[7] = {100, 50, 400, 350};
  auto region = Request(ckRegion);
  region.Region = Bounds(3000, 1000, 200, 24);
  const auto screenRequest = [&](const char* which) {
    auto r = Request(ckScreen);
    r.Screen = which;
    return r;
  };
  const struct {
    TCaptureRequest request;
    const char* grab;
  } cases[] = {
      {Request(ckDesktop), "CopyRect 1920 0 1280 1024"},
      {Request(ckWindow), "CopyRect 100 50 300 300"},
      {region, "CopyRect 3000 1000 200 24"},
      {screenRequest("0"), "CopyRect 0 0 1920 1080"},
      {screenRequest("1"), "CopyRect 1920 0 1280 1024"},
      {screenRequest("LEFT"), "CopyRect 0 0 1920 1080"},
      {screenRequest("all"), "CopyRect 0 0 3200 1080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grab);
    const TCaptureOutcome outcome = Run(c.request);
    EXPECT_EQ(outcome.Status, kExitWritten) << outcome.Error;
    EXPECT_EQ(Grab(), c.grab);
    EXPECT_TRUE(std::filesystem::exists(c.request.File));
    std::filesystem::remove(c.request.File);
  }
  // A window partly off the screen (3200 x 1080) gives the part on it.
  for (const auto& [rect, grab] :
       {std::pair{TRect{-50, -20, 300, 200}, "CopyRect 0 0 300 200"},
        std::pair{TRect{3100, 1000, 3300, 1200}, "CopyRect 3100 1000 100 80"}}) {
    windows.Rects[7] = rect;
    EXPECT_EQ(Run(Request(ckWindow)).Status, kExitWritten);
    EXPECT_EQ(Grab(), grab);
  }
}

TEST_F(CommandCaptureTest, FailuresSayWhyGrabNothingAndLeaveNoFile) {
  auto offScreen = Request(ckRegion);
  offScreen.Region = Bounds(3100, 0, 101, 10);
  auto noMonitor = Request(ckScreen);
  noMonitor.Screen = "2";
  auto noName = Request(ckScreen);
  noName.Screen = "MIDDLE";
  auto missingFolder = Request(ckDesktop);
  missingFolder.File = dir / "no/such/folder.bmp";
  const struct {
    TCaptureRequest request;
    std::string error;
  } cases[] = {
      {Request(ckDesktop, "c.tiff"),
       "cannot tell the type of \"" + (dir / "c.tiff") +
           "\" from its extension: use .png, .jpg, .jpeg, .bmp or .gif"},
      {Request(ckWindow), "there is no foreground window to capture"},
      {offScreen, "the rectangle 3100,0,101x10 does not lie within the screen 0,0,3200x1080"},
      {noMonitor, "there is no monitor 2 (the screen has 2, numbered from 0: LEFT, RIGHT)"},
      {noName, "there is no monitor named \"MIDDLE\" (the monitors are LEFT, RIGHT)"},
      {missingFolder, "Cannot create file " + missingFolder.File + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const TCaptureOutcome outcome = Run(c.request);
    EXPECT_EQ(outcome.Status, kExitFailed);
    EXPECT_EQ(outcome.Error, c.error);
    EXPECT_TRUE(dir.Names().empty());
  }
  // A window that vanished between the two questions.
  windows.Foreground = 9;
  EXPECT_EQ(Run(Request(ckWindow)).Error,
            "the foreground window went away before it could be captured");
  // Windows on no monitor: beyond the screen, and in the corner below RIGHT that no monitor
  // shows.
  windows.Foreground = 8;
  windows.Rects[8] = Bounds(3300, 0, 100, 100);
  EXPECT_EQ(Run(Request(ckWindow)).Error,
            "the foreground window 3300,0,100x100 lies on no monitor of the screen 0,0,3200x1080");
  windows.Rects[8] = Bounds(2000, 1030, 50, 40);
  EXPECT_EQ(Run(Request(ckWindow)).Error,
            "the foreground window 2000,1030,50x40 lies on no monitor of the screen 0,0,3200x1080");
  screen.Readable = false;
  EXPECT_EQ(Run(Request(ckDesktop)).Error, "the screen cannot be read");
  EXPECT_TRUE(dir.Names().empty());
}

TEST_F(CommandCaptureTest, UnnamedCapturesGoToThePicturesFolderUnderTheirTime) {
  const std::string home = dir / "home";
  TCaptureNaming naming;
  naming.Environment = [home](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "HOME") return home;
    return std::nullopt;
  };
  constexpr std::time_t when = 1'800'000'000;
  naming.Clock = [] { return when; };
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  const std::string first = home + "/Pictures/Snapdeck_" + stamp + ".png";
  const std::string second = home + "/Pictures/Snapdeck_" + stamp + "_2.png";

  TCaptureRequest unnamed;
  unnamed.Kind = ckDesktop;
  const TCaptureOutcome made = RunCapture(unnamed, {&screen, &windows, &pointer}, host, naming);
  ASSERT_EQ(made.Status, kExitWritten) << made.Error;
  EXPECT_EQ(made.Path, first);
  std::ifstream png(first, std::ios::binary);
  std::string signature(8, '\0');
  png.read(signature.data(), 8);
  EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
  // The same second again: the first file stays as it is.
  const auto firstSize = std::filesystem::file_size(first);
  EXPECT_EQ(RunCapture(unnamed, {&screen, &windows, &pointer}, host, naming).Path, second);
  EXPECT_EQ(std::filesystem::file_size(first), firstSize);

  // A failed capture leaves no name taken.
  screen.Readable = false;
  EXPECT_EQ(RunCapture(unnamed, {&screen, &windows, &pointer}, host, naming).Status, kExitFailed);
  screen.Readable = true;
  auto offScreen = unnamed;
  offScreen.Kind = ckRegion;
  offScreen.Region = Bounds(3100, 0, 101, 10);
  EXPECT_EQ(RunCapture(offScreen, {&screen, &windows, &pointer}, host, naming).Status, kExitFailed);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home + "/Pictures"), {}), 2);

  // A name with strftime sequences is expanded for the time of the capture; a bad sequence is
  // refused before the delay.
  auto patterned = Request(ckDesktop, "%Y-%m-%d_%H-%M-%S.bmp");
  EXPECT_EQ(RunCapture(patterned, {&screen, &windows, &pointer}, host, naming).Path,
            dir / (std::string(stamp) + ".bmp"));
  auto bad = Request(ckDesktop, "%Q.bmp");
  bad.DelayMs = 100;
  host.calls.clear();
  EXPECT_EQ(RunCapture(bad, {&screen, &windows, &pointer}, host, naming).Error,
            "\"%Q\" in the file name is no strftime sequence (%% writes a percent sign)");
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(Run(Request(ckDesktop, "plain.bmp")).Path.empty()) << "a name of the user's own";
}

TEST_F(CommandCaptureTest, DelayComesFirstThenTheClipboard) {
  auto request = Request(ckDesktop);
  request.DelayMs = 1500;
  request.Clipboard = true;
  EXPECT_EQ(Run(request).Status, kExitWritten);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"wait 1500", "clipboard 1280"}));
}

// The clipboard names the file as an absolute path, also one given relative to the working
// folder; standard output is no file.
TEST_F(CommandCaptureTest, TheClipboardNamesTheFileByItsAbsolutePath) {
  auto relative = Request(ckDesktop);
  relative.File = "c.bmp";
  relative.Clipboard = true;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const TCaptureOutcome outcome = Run(relative);
  std::filesystem::current_path(before);
  EXPECT_EQ(outcome.Status, kExitWritten) << outcome.Error;
  EXPECT_EQ(host.clipboardPath, dir / "c.bmp");

  auto toOutput = Request(ckDesktop, "");
  toOutput.File = "-";
  toOutput.Clipboard = true;
  EXPECT_EQ(Run(toOutput).Status, kExitWritten);
  EXPECT_EQ(host.clipboardPath, "");
}

// --clipboard succeeds as a whole or leaves no file: a clipboard that cannot be set leaves no
// new file and an existing one as it was.
TEST_F(CommandCaptureTest, AClipboardThatCannotBeSetLeavesNoFile) {
  host.clipboardFailure = "the clipboard could not be taken over";
  auto fresh = Request(ckDesktop, "new.bmp");
  fresh.Clipboard = true;
  auto existing = Request(ckDesktop, "old.bmp");
  existing.Clipboard = true;
  test::WriteFileBytes(existing.File, {'o', 'l', 'd'});
  for (const auto& request : {fresh, existing}) {
    const TCaptureOutcome outcome = Run(request);
    EXPECT_EQ(outcome.Status, kExitFailed);
    EXPECT_EQ(outcome.Error, "the clipboard could not be taken over");
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.bmp"});
  EXPECT_EQ(test::ReadFileBytes(existing.File), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

TEST_F(CommandCaptureTest, SelectionOnThePrimaryMonitorOrGivenUp) {
  auto request = Request(ckSelect);
  host.selection = Bounds(2000, 10, 30, 20);
  EXPECT_EQ(Run(request).Status, kExitWritten);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"select on RIGHT"}));
  TPicture written;
  written.LoadFromFile(request.File);
  EXPECT_EQ(written.Graphic()->Width(), 30);
  std::filesystem::remove(request.File);

  host.selection.reset();
  const TCaptureOutcome outcome = Run(request);
  EXPECT_EQ(outcome.Status, kExitCancelled);
  EXPECT_TRUE(outcome.Error.empty());
  EXPECT_TRUE(dir.Names().empty());
}

TEST_F(CommandCaptureTest, ThePointerIsDrawnAtItsHotSpotInTheCapture) {
  screen.Pixels = [](std::int32_t, std::int32_t) { return 0x00102030u; };
  // A 2 x 2 cursor, hot spot at its bottom-right pixel, at (1925, 5) on the screen: one opaque
  // red pixel, one half-covering white one (premultiplied), two clear ones.
  pointer.Image = TCursorImage{{1925, 5}, {1, 1}, 2, 2, {0xFFFF0000u, 0, 0, 0x80808080u}};
  auto request = Request(ckRegion);
  request.Region = Bounds(1920, 0, 10, 10);
  request.Pointer = true;
  ASSERT_EQ(Run(request).Status, kExitWritten);
  TPicture written;
  written.LoadFromFile(request.File);
  auto& bitmap = dynamic_cast<TBitmap&>(*written.Graphic());
  EXPECT_EQ(bitmap.Pixel(4, 4), 0x0000FFu);  // TColor: red in the low byte
  EXPECT_EQ(bitmap.Pixel(5, 5), 0x989088u);  // blue 0x80 + 0x30 * 127 / 255, and so on
  EXPECT_EQ(bitmap.Pixel(5, 4), 0x302010u);
  EXPECT_EQ(bitmap.Pixel(3, 3), 0x302010u);
}

}  // namespace
}  // namespace snapdeck
