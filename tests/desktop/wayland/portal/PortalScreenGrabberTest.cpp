// The portal's Screenshot client against the stand-in portal (a fake service on a private
// session bus, not a real portal): the picture reaches the bitmap in the X11 grab's 32-bit
// layout, the portal's file is removed, and every way a request can end badly gives its
// message.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <vector>

#include "desktop/ScreenShot.h"
#include "desktop/wayland/portal/Portal.h"
#include "desktop/wayland/portal/PortalTexts.h"
#include "platform/Bitmap.h"
#include "platform/Messages.h"
#include "platform/ScreenDevice.h"
#include "tests/desktop/wayland/portal/StandIn.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/TempDir.h"

namespace snapdeck {
namespace {

using test::PortalStandIn;

// The stand-in's picture at (X, Y) as 0x00RRGGBB (portal_standin.py computes the same).
std::uint32_t Expected(const std::string& Kind, int X, int Y) {
  if (Kind == "gray") {
    const std::uint32_t v = std::uint32_t(X * 9 + Y * 4) & 255;
    return v << 16 | v << 8 | v;
  }
  const std::uint32_t r = std::uint32_t(X * 7 + Y * 3) & 255;
  const std::uint32_t g = std::uint32_t(X * 13 + Y * 5 + 40) & 255;
  const std::uint32_t b = std::uint32_t(X * 3 + Y * 11 + 90) & 255;
  return r << 16 | g << 8 | b;
}

// The pixel word at (X, Y) of a 32-bit bitmap, read as the writers read it.
std::uint32_t Word(const TBitmap& Bitmap, int X, int Y) {
  const auto row = Bitmap.ScanLine(Y);
  const std::size_t at = std::size_t(X) * 4;
  return std::uint32_t(row[at]) | std::uint32_t(row[at + 1]) << 8 |
         std::uint32_t(row[at + 2]) << 16 | std::uint32_t(row[at + 3]) << 24;
}

// A 32-bit bitmap of Width x Height to grab into.
std::unique_ptr<TBitmap> Bitmap32(int Width, int Height) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf32bit);
  bitmap->SetSize(Width, Height);
  return bitmap;
}

// The text of the EPortalError that a small grab raises; empty (and a failure) without one.
std::string GrabFailure(PortalScreenGrabber& Grabber) {
  const auto bitmap = Bitmap32(4, 3);
  try {
    Grabber.CopyRect(0, 0, 4, 3, *bitmap);
  } catch (const EPortalError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no exception";
  return {};
}

class PortalScreenGrabberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = test::StandInUnavailable(); !why.empty()) GTEST_SKIP() << why;
    standIn_ = std::make_unique<PortalStandIn>("screenshot,shortcuts", folder_.Path().string());
  }

  PortalStandIn& StandIn() { return *standIn_; }
  bool FolderEmpty() const { return folder_.Names().empty(); }

  test::TTempDir folder_;
  std::unique_ptr<PortalStandIn> standIn_;
};

class PortalPictureTest : public PortalScreenGrabberTest,
                          public ::testing::WithParamInterface<std::string> {};

TEST_P(PortalPictureTest, ReachesTheBitmapAsZeroRedGreenBlueWordsAndTheFileGoes) {
  const std::string kind = GetParam();
  StandIn().SetScreenshot("picture", QString::fromStdString(kind), 37, 23);
  PortalScreenGrabber grabber(StandIn().Bus());
  ScopedScreenDevice device(std::const_pointer_cast<IScreenDevice>(grabber.SharedDevice()));

  TBitmap bitmap;
  const ScreenSize size = grabber.PrimaryScreenSize();
  ASSERT_EQ(size, (ScreenSize{37, 23}));
  ScreenShot(grabber, 0, 0, size.Width, size.Height, bitmap);

  ASSERT_EQ(bitmap.PixelFormat(), pfDevice);
  ASSERT_EQ(bitmap.BitsPerPixel(), 32);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x)
      ASSERT_EQ(Word(bitmap, x, y), Expected(kind, x, y)) << kind << " at " << x << "," << y;
  EXPECT_TRUE(FolderEmpty()) << "the portal's file stays";
  // One request for the size and the grab, non-interactive, with our token.
  const QStringList calls = StandIn().Calls();
  ASSERT_EQ(calls.size(), 1) << calls.join('\n').toStdString();
  EXPECT_TRUE(calls[0].startsWith("Screenshot parent='' interactive=False token=snapdeck_"))
      << calls[0].toStdString();
}

// Alpha is dropped, the colour channels stay as stored, also where a pixel is transparent.
INSTANTIATE_TEST_SUITE_P(Kinds, PortalPictureTest, ::testing::Values("rgb", "rgba", "gray"));

TEST_F(PortalScreenGrabberTest, RectangleOverTheEdgeIsBlackOutsideAndEachGrabAsksAgain) {
  StandIn().SetScreenshot("picture", "rgb", 10, 8);
  PortalScreenGrabber grabber(StandIn().Bus());
  const auto bitmap = Bitmap32(6, 5);
  // The last one lies far outside, where a sum of 32 bits would overflow.
  const std::pair<std::int32_t, std::int32_t> origins[] = {{-2, 5}, {7, -3}, {INT32_MAX - 2, 0}};
  for (const auto& [x0, y0] : origins) {
    ASSERT_TRUE(grabber.CopyRect(x0, y0, 6, 5, *bitmap));
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 6; ++x) {
        const std::int64_t sx = std::int64_t(x0) + x;
        const std::int64_t sy = std::int64_t(y0) + y;
        const bool inside = sx >= 0 && sx < 10 && sy >= 0 && sy < 8;
        EXPECT_EQ(Word(*bitmap, x, y), inside ? Expected("rgb", int(sx), int(sy)) : 0u)
            << "at " << sx << "," << sy;
      }
    }
  }
  EXPECT_EQ(StandIn().Calls().size(), 3);
}

// On a scaled desktop the picture has more pixels than the layout has units: a rectangle of the
// layout is taken from the picture at its density, its edges on whole pixels, one for one.
struct LayoutCase {
  const char* Name;
  std::vector<TMonitor> Layout;
  ScreenSize Picture;
  TRect Asked;           // in the layout's units
  ScreenSize Pixels;     // the capture's size
  TPoint PictureCorner;  // the picture pixel at the capture's top-left corner
  friend void PrintTo(const LayoutCase& Case, std::ostream* Out) { *Out << Case.Name; }
};

class PortalLayoutTest : public PortalScreenGrabberTest,
                         public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PortalLayoutTest, RectangleOfTheLayoutIsTakenAtThePicturesDensity) {
  const LayoutCase& c = GetParam();
  StandIn().SetScreenshot("picture", "rgb", c.Picture.Width, c.Picture.Height);
  PortalScreenGrabber grabber(StandIn().Bus());
  grabber.SetLayout([&c] { return c.Layout; });
  ScopedScreenDevice device(std::const_pointer_cast<IScreenDevice>(grabber.SharedDevice()));

  TBitmap bitmap;
  ScreenShot(grabber, c.Asked.Left, c.Asked.Top, c.Asked.Width(), c.Asked.Height(), bitmap);
  ASSERT_EQ((ScreenSize{bitmap.Width(), bitmap.Height()}), c.Pixels);
  for (int y = 0; y < c.Pixels.Height; ++y) {
    for (int x = 0; x < c.Pixels.Width; ++x) {
      const int px = c.PictureCorner.X + x;
      const int py = c.PictureCorner.Y + y;
      const bool inside = px >= 0 && px < c.Picture.Width && py >= 0 && py < c.Picture.Height;
      ASSERT_EQ(Word(bitmap, x, y), inside ? Expected("rgb", px, py) : 0u)
          << "at " << x << "," << y;
    }
  }
  // The size and the pixels come from one screenshot.
  EXPECT_EQ(StandIn().Calls().size(), 1);
}

const std::vector<TMonitor> kPanel = {{"eDP-1", Bounds(0, 0, 18, 12), true}};
const std::vector<TMonitor> kPanelAt15 = {{"eDP-1", Bounds(0, 0, 20, 12), false}};
// The picture starts at the layout's top-left corner, left of the origin here.
const std::vector<TMonitor> kTwoMonitors = {{"DP-1", Bounds(-10, 0, 10, 12), false},
                                            {"eDP-1", Bounds(0, 0, 20, 12), true}};

INSTANTIATE_TEST_SUITE_P(
    Layouts, PortalLayoutTest,
    ::testing::Values(
        LayoutCase{"WholeMonitorAtTwo", kPanel, {36, 24}, Bounds(0, 0, 18, 12), {36, 24}, {0, 0}},
        LayoutCase{"InsideAtTwo", kPanel, {36, 24}, Bounds(9, 6, 9, 6), {18, 12}, {18, 12}},
        LayoutCase{"InsideAtOneAndAHalf", kPanelAt15, {30, 18}, Bounds(2, 4, 6, 4), {9, 6}, {3, 6}},
        LayoutCase{
            "AcrossTwoMonitors", kTwoMonitors, {60, 24}, Bounds(-2, 1, 4, 3), {8, 6}, {16, 2}},
        LayoutCase{"OverTheEdgeIsBlack", kPanel, {36, 24}, Bounds(15, 10, 5, 4), {10, 8}, {30, 20}},
        LayoutCase{"UnscaledAsBefore", kPanel, {18, 12}, Bounds(3, 2, 5, 4), {5, 4}, {3, 2}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PortalScreenGrabberTest, LayoutGivesTheMonitorsAndThePrimarySizeWithoutARequest) {
  StandIn().SetScreenshot("picture", "rgb", 60, 24);
  PortalScreenGrabber grabber(StandIn().Bus());
  const std::vector<TMonitor> layout = {{"DP-1", Bounds(-10, 0, 10, 12), false},
                                        {"eDP-1", Bounds(0, 0, 20, 12), false}};
  grabber.SetLayout([&layout] { return layout; });
  // No monitor marked primary: the first one is.
  std::vector<TMonitor> expected = layout;
  expected[0].Primary = true;
  EXPECT_EQ(grabber.Monitors(), expected);
  EXPECT_EQ(grabber.PrimaryScreenSize(), (ScreenSize{10, 12}));
  EXPECT_EQ(grabber.WholeScreen(), Bounds(-10, 0, 30, 12));
  EXPECT_TRUE(StandIn().Calls().empty());
}

TEST_F(PortalScreenGrabberTest, HandleOfAnOlderPortalIsFollowed) {
  // Older portals make their own handle, not the one the token predicts.
  StandIn().SetLegacyHandles(true);
  StandIn().SetScreenshot("picture", "rgb", 4, 3);
  PortalScreenGrabber grabber(StandIn().Bus());
  const auto bitmap = Bitmap32(4, 3);
  // Runs inside the wait for the Response, after the reply gave the handle.
  QTimer::singleShot(0, [&] { StandIn().Answer(); });
  ASSERT_TRUE(grabber.CopyRect(0, 0, 4, 3, *bitmap));
  EXPECT_EQ(Word(*bitmap, 3, 2), Expected("rgb", 3, 2));
}

TEST_F(PortalScreenGrabberTest, FileOlderThanTheRequestIsLeftAlone) {
  StandIn().SetScreenshot("stale", "rgb", 4, 3);
  PortalScreenGrabber grabber(StandIn().Bus());
  const auto bitmap = Bitmap32(4, 3);
  ASSERT_TRUE(grabber.CopyRect(0, 0, 4, 3, *bitmap));
  EXPECT_EQ(folder_.Names().size(), 1u);
}

struct FailureCase {
  const char* Mode;
  std::string Message;  // exact, or the start of it where it ends in the bus's text
  bool Prefix = false;
  bool FileStays = false;  // a file that is no picture is never removed
  friend void PrintTo(const FailureCase& Case, std::ostream* Out) { *Out << Case.Mode; }
};

class PortalFailureTest : public PortalScreenGrabberTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PortalFailureTest, GivesItsMessage) {
  const FailureCase& c = GetParam();
  StandIn().SetScreenshot(c.Mode);
  // Short limits for the requests that never end.
  PortalScreenGrabber grabber(StandIn().Bus(), PortalLimits{std::chrono::milliseconds(1500),
                                                            std::chrono::milliseconds(1500)});
  const std::string text = GrabFailure(grabber);
  if (c.Prefix)
    EXPECT_EQ(text.substr(0, c.Message.size()), c.Message) << text;
  else
    EXPECT_EQ(text, c.Message);
  EXPECT_EQ(FolderEmpty(), !c.FileStays) << "the portal's file";
}

std::string NotLocal() {
  return FormatText(portal_texts::NoLocalFile, {"https://example.org/shot.png"});
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PortalFailureTest,
    ::testing::Values(
        FailureCase{"refuse", portal_texts::ScreenshotRefused},
        FailureCase{"fail", FormatText(portal_texts::ScreenshotFailed, {"2"})},
        // A handle, then nothing: the limit of the answer.
        FailureCase{"silent", FormatText(portal_texts::NoAnswer, {"screenshot", "2"})},
        // Not even the handle: the limit of the reply.
        FailureCase{"hang", FormatText(portal_texts::NoAnswer, {"screenshot", "2"})},
        FailureCase{"no-uri", FormatText(portal_texts::NoLocalFile, {""})},
        FailureCase{"not-local", NotLocal()},
        FailureCase{"not-image", "Cannot read the screenshot that the desktop portal saved in ",
                    true, true}),
    [](const auto& Info) {
      std::string name = Info.param.Mode;
      std::erase(name, '-');
      return name;
    });

// A confused or hostile portal may name any file: only a regular file of the user's own, with
// no ".." in its path, is read; only one read as a picture is removed, and not through a folder
// that is a link. Nothing here blocks on the FIFO.
TEST_F(PortalScreenGrabberTest, OnlyTheUsersOwnPictureFileIsReadAndRemoved) {
  const std::string root = folder_.Path().string();
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const auto makePicture = [&](const std::string& Path) {
    ASSERT_TRUE(picture.save(QString::fromStdString(Path), "PNG")) << Path;
  };
  std::filesystem::create_directories(root + "/real/sub");
  makePicture(root + "/real/shot.png");
  std::filesystem::create_directory_symlink(root + "/real", root + "/via");
  std::filesystem::create_symlink(root + "/real/shot.png", root + "/link.png");
  { std::ofstream(root + "/notes.txt") << "fresh notes\n"; }
  ASSERT_EQ(::mkfifo((root + "/fifo.png").c_str(), 0600), 0);
  const auto refused = [](const std::string& Path, const char* Why) {
    return FormatText(portal_texts::RefusedFile, {Path, Why});
  };
  struct TCase {
    std::string Uri;
    std::string Message;  // empty: the grab succeeds
  };
  std::vector<TCase> cases = {
      {"file://" + root + "/notes.txt",
       FormatText(portal_texts::UnreadablePicture, {root + "/notes.txt"})},
      {"file://" + root + "/link.png", refused(root + "/link.png", "a symbolic link")},
      {"file://" + root + "/fifo.png", refused(root + "/fifo.png", "not a regular file")},
      {"file://" + root + "/real/sub/%2E%2E/shot.png",
       refused(root + "/real/sub/../shot.png", "a path with \"..\"")},
      {"file://" + root + "/via/shot.png", ""},
  };
  if (::geteuid() == 0) {
    makePicture(root + "/nobodys.png");
    ASSERT_EQ(::chown((root + "/nobodys.png").c_str(), 65534, 65534), 0);
    cases.push_back({"file://" + root + "/nobodys.png",
                     refused(root + "/nobodys.png", "owned by another user")});
  }
  const std::vector<std::string> before = folder_.Names();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Uri);
    StandIn().SetScreenshot("uri", QString::fromStdString(c.Uri));
    PortalScreenGrabber grabber(StandIn().Bus());
    if (c.Message.empty()) {
      const auto bitmap = Bitmap32(4, 3);
      EXPECT_TRUE(grabber.CopyRect(0, 0, 4, 3, *bitmap));
    } else {
      EXPECT_EQ(GrabFailure(grabber), c.Message);
    }
    EXPECT_EQ(folder_.Names(), before);
    EXPECT_TRUE(std::filesystem::exists(root + "/real/shot.png"));
  }
}

TEST_F(PortalScreenGrabberTest, UnansweredRequestIsClosed) {
  StandIn().SetScreenshot("silent");
  PortalScreenGrabber grabber(
      StandIn().Bus(), PortalLimits{std::chrono::seconds(20), std::chrono::milliseconds(300)});
  EXPECT_FALSE(GrabFailure(grabber).empty());
  // The Close goes out without a wait for its reply; the stand-in handles calls in order.
  const QStringList calls = StandIn().Calls();
  ASSERT_EQ(calls.size(), 2) << calls.join('\n').toStdString();
  EXPECT_TRUE(calls[1].startsWith("Close /org/freedesktop/portal/desktop/request/"))
      << calls[1].toStdString();
  EXPECT_TRUE(calls[1].endsWith(calls[0].section("token=", 1))) << calls[1].toStdString();
}

TEST(PortalAbsentTest, NoPortalOnTheBusIsACallFailureAndOffersNothing) {
  if (const std::string why = test::StandInUnavailable(); !why.empty()) GTEST_SKIP() << why;
  test::TTempDir folder;
  PortalStandIn standIn("", folder.Path().string());
  PortalScreenGrabber grabber(standIn.Bus());
  const std::string text = GrabFailure(grabber);
  const std::string start = FormatText(portal_texts::CallFailed, {"screenshot", ""});
  EXPECT_EQ(text.substr(0, start.size()), start) << text;
  const PortalSupport support = ProbePortal(standIn.Bus());
  EXPECT_FALSE(support.Screenshot);
  EXPECT_FALSE(support.GlobalShortcuts);
}

TEST(PortalProbeTest, SaysWhichInterfacesThePortalOffers) {
  if (const std::string why = test::StandInUnavailable(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* Offer;
    bool Screenshot;
    bool Shortcuts;
  };
  for (const Case& c : {Case{"screenshot,shortcuts", true, true}, Case{"screenshot", true, false},
                        Case{"shortcuts", false, true}}) {
    test::TTempDir folder;
    PortalStandIn standIn(c.Offer, folder.Path().string());
    const PortalSupport support = ProbePortal(standIn.Bus());
    EXPECT_EQ(support.Screenshot, c.Screenshot) << c.Offer;
    EXPECT_EQ(support.GlobalShortcuts, c.Shortcuts) << c.Offer;
  }
}

TEST_F(PortalScreenGrabberTest, ApplicationIdIsRegisteredOnceBeforeAnyCall) {
  EXPECT_TRUE(RegisterWithPortal(StandIn().Bus(), "snapdeck"));
  EXPECT_FALSE(RegisterWithPortal(StandIn().Bus(), "snapdeck"));
  PortalScreenGrabber grabber(StandIn().Bus());
  EXPECT_EQ(grabber.PrimaryScreenSize(), (ScreenSize{8, 6}));
  EXPECT_EQ(StandIn().Calls().first(), "Register snapdeck");
}

TEST(PortalDeviceTest, RefusesADeviceOfAnotherLayout) {
  EXPECT_THROW_TEXT(PortalScreenGrabber(QDBusConnection(QStringLiteral("none")), {},
                                        std::make_shared<FakeScreenDevice>(24)),
                    EInvalidGraphic, kInvalidPixelFormat);
}

}  // namespace
}  // namespace snapdeck
