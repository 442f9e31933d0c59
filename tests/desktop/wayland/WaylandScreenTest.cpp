// The wlroots screen copy on a real headless sway: a grab shows swaybg's known picture pixel
// for pixel and equals grim's picture of the same output; two outputs come out at their
// places in the layout, with black where no output is.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "desktop/ScreenShot.h"
#include "desktop/wayland/WaylandScreenGrabber.h"
#include "platform/Bitmap.h"
#include "tests/desktop/wayland/WaylandTestSupport.h"

namespace snapdeck {
namespace {

using namespace snapdeck::test;
namespace fs = std::filesystem;

TPicture PictureOf(const TBitmap& Bitmap) {
  TPicture picture{Bitmap.Width(), Bitmap.Height(), {}};
  for (int y = 0; y < Bitmap.Height(); ++y) {
    const auto row = Bitmap.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, row.data() + std::size_t(x) * 4, 4);
      picture.Pixels.push_back(pixel);
    }
  }
  return picture;
}

class WaylandScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SNAPDECK_REQUIRE_SWAY("grim");
    sway_ = SwayShowing(background_);
    std::string why;
    auto copy = WlrScreenCopy::Connect(&why);
    ASSERT_NE(copy, nullptr) << why;
    ASSERT_TRUE(copy->CanCopy()) << "sway offers no wlroots screen copy";
    grabber_ = std::make_unique<WaylandScreenGrabber>(std::move(copy), device_);
  }

  TPicture Grab(int X, int Y, int Width, int Height) {
    TBitmap bitmap;
    ScreenShot(*grabber_, X, Y, Width, Height, bitmap);
    return PictureOf(bitmap);
  }

  // Grabs until the grab equals Expected (swaybg paints a moment after sway starts), for at
  // most 20 seconds; returns the last grab.
  TPicture GrabWhenShown(const TPicture& Expected, int X, int Y) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    TPicture grab;
    do {
      grab = Grab(X, Y, Expected.Width, Expected.Height);
      if (grab == Expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return grab;
  }

  const TPicture background_ = Pattern(640, 480);
  std::shared_ptr<Xrgb32ScreenDevice> device_ = std::make_shared<Xrgb32ScreenDevice>();
  ScopedScreenDevice installed_{device_};
  std::unique_ptr<SwayServer> sway_;
  std::unique_ptr<WaylandScreenGrabber> grabber_;
};

TEST_F(WaylandScreenTest, DesktopGrabIsTheBackgroundAndEqualsGrim) {
  EXPECT_EQ(grabber_->PrimaryScreenSize(), (ScreenSize{640, 480}));
  const TPicture grab = GrabWhenShown(background_, 0, 0);
  EXPECT_EQ(FirstDifference(grab, background_), "");
  EXPECT_EQ(FirstDifference(grab, Grim(*sway_, "HEADLESS-1")), "");
  // A part that reaches beyond the layout is black there.
  EXPECT_EQ(FirstDifference(Grab(600, -10, 50, 30), Crop(background_, 600, -10, 50, 30)), "");
  EXPECT_EQ(FirstDifference(Grab(1, 2, 1, 1), Crop(background_, 1, 2, 1, 1)), "");
}

TEST_F(WaylandScreenTest, OutputsComeOutAtTheirPlacesInTheLayout) {
  sway_->Msg("create_output");
  sway_->Msg("output HEADLESS-2 resolution 320x240 position 640 100");
  sway_->WaitFor({"sh", "-c", "swaymsg -t get_outputs | grep -q '\"width\": 320'"});
  // swaybg centres the picture on the smaller output too.
  TPicture expected = Crop(background_, 0, 0, 960, 480);
  const TPicture second = Crop(background_, 160, 120, 320, 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      expected.Pixels[std::size_t(y + 100) * 960 + std::size_t(x + 640)] = second.At(x, y);
  const TPicture grab = GrabWhenShown(expected, 0, 0);
  EXPECT_EQ(FirstDifference(grab, expected), "");
  EXPECT_EQ(FirstDifference(Crop(grab, 640, 100, 320, 240), Grim(*sway_, "HEADLESS-2")), "");
  EXPECT_EQ(FirstDifference(grab, Grim(*sway_)), "") << "grim of the whole layout";

  const auto outputs = grabber_->Outputs();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].Name, "HEADLESS-1");
  EXPECT_EQ(outputs[1].Name, "HEADLESS-2");
  EXPECT_EQ(grabber_->PrimaryScreenSize(), (ScreenSize{640, 480}));
  EXPECT_EQ(grabber_->Monitors(),
            (std::vector<TMonitor>{{"HEADLESS-1", Bounds(0, 0, 640, 480), true},
                                   {"HEADLESS-2", Bounds(640, 100, 320, 240), false}}));
  EXPECT_EQ(grabber_->WholeScreen(), Bounds(0, 0, 960, 480));
  grabber_->SetPrimaryName([] { return std::string("HEADLESS-2"); });
  EXPECT_EQ(grabber_->PrimaryScreenSize(), (ScreenSize{320, 240}));
  EXPECT_EQ(PrimaryMonitor(*grabber_).Rect, Bounds(640, 100, 320, 240));
}

}  // namespace
}  // namespace snapdeck
