// The screen grab against the test screen: sizing rules, the palette of palette displays,
// conversion into a device-independent bitmap, the cases that must change nothing, and the
// refusal of a grabber whose format is not the installed device's.

#include <gtest/gtest.h>

#include <memory>

#include "desktop/ScreenShot.h"
#include "desktop/fakes/FakeScreenGrabber.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/Palette.h"
#include "platform/ScreenDevice.h"
#include "tests/support/ExceptionText.h"

namespace snapdeck {
namespace {

class ScreenShotTest : public ::testing::Test {
 protected:
  void UseDevice(int bits) {
    installed_.reset();  // restores the previous device before the next is installed
    device_ = std::make_shared<FakeScreenDevice>(bits);
    installed_ = std::make_unique<ScopedScreenDevice>(device_);
    screen_ = std::make_unique<FakeScreenGrabber>(device_, ScreenSize{64, 48});
  }

  FakeScreenGrabber& Screen() { return *screen_; }

  // The device pixel of Bitmap at (X, Y), read from its rows.
  static std::uint32_t RawPixel(const TBitmap& bitmap, int x, int y) {
    const int bytes = bitmap.BitsPerPixel() / 8;
    const auto row = bitmap.ConstScanLine(y);
    std::uint32_t value = 0;
    for (int b = 0; b < bytes; ++b)
      value |= std::uint32_t(row[std::size_t(x * bytes + b)]) << (8 * b);
    return value;
  }

  void ExpectScreenPixels(const TBitmap& bitmap, int x0, int y0) {
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x)
        ASSERT_EQ(RawPixel(bitmap, x, y), screen_->PatternPixel(x0 + x, y0 + y))
            << "at " << x << "," << y;
  }

 private:
  std::shared_ptr<FakeScreenDevice> device_;
  std::unique_ptr<ScopedScreenDevice> installed_;
  std::unique_ptr<FakeScreenGrabber> screen_;
};

TEST_F(ScreenShotTest, NewBitmapBecomesDeviceBitmapOfTheRectangle) {
  for (int bits : {32, 24, 16}) {
    SCOPED_TRACE(bits);
    UseDevice(bits);
    TBitmap bitmap;
    ScreenShot(Screen(), 10, 20, 5, 3, bitmap);
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(bitmap.Height(), 3);
    EXPECT_EQ(bitmap.HandleType(), bmDDB);
    EXPECT_EQ(bitmap.PixelFormat(), pfDevice);
    EXPECT_EQ(bitmap.BitsPerPixel(), bits);
    EXPECT_FALSE(bitmap.HasPalette());
    ExpectScreenPixels(bitmap, 10, 20);
  }
}

TEST_F(ScreenShotTest, OnePixelRectangleTakesThePixelShownThere) {
  UseDevice(32);
  TBitmap bitmap;
  ScreenShot(Screen(), 63, 47, 1, 1, bitmap);
  ASSERT_EQ(bitmap.Width(), 1);
  ASSERT_EQ(bitmap.Height(), 1);
  EXPECT_EQ(RawPixel(bitmap, 0, 0), Screen().PatternPixel(63, 47));
}

TEST_F(ScreenShotTest, EmptyOrNegativeSizeChangesNothing) {
  UseDevice(32);
  TBitmap bitmap;
  ScreenShot(Screen(), 0, 0, 4, 4, bitmap);
  Screen().Pixels = [](std::int32_t, std::int32_t) { return 0xABCDEFu; };
  Screen().Calls.clear();
  const struct { std::int32_t width, height; } cases[] = {{0, 4}, {4, 0}, {0, 0}, {-3, 2}, {2, -3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ScreenShot(Screen(), 1, 1, c.width, c.height, bitmap);
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(bitmap.Height(), 4);
    EXPECT_TRUE(Screen().Calls.empty());
  }
  // Still the first grab's pixels, not the screen's new colour.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_NE(RawPixel(bitmap, x, y), 0xABCDEFu);
  EXPECT_EQ(RawPixel(bitmap, 3, 2), Screen().PatternPixel(3, 2));
}

TEST_F(ScreenShotTest, ReusedBitmapShrinksAndHoldsOnlyTheNewGrab) {
  UseDevice(32);
  TBitmap bitmap;
  ScreenShot(Screen(), 0, 0, 40, 30, bitmap);
  ScreenShot(Screen(), 7, 9, 3, 2, bitmap);
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Height(), 2);
  ExpectScreenPixels(bitmap, 7, 9);
  EXPECT_EQ(Screen().Calls.back(), "CopyRect 7 9 3 2");
}

TEST_F(ScreenShotTest, PaletteDisplayGivesTheSystemPaletteAndIndices) {
  UseDevice(8);
  TBitmap bitmap;
  ScreenShot(Screen(), 2, 3, 16, 4, bitmap);
  EXPECT_EQ(bitmap.BitsPerPixel(), 8);
  EXPECT_EQ(bitmap.HandleType(), bmDDB);
  EXPECT_EQ(bitmap.Palette(), CreateHalftonePalette());
  ExpectScreenPixels(bitmap, 2, 3);
}

TEST_F(ScreenShotTest, DeviceIndependentBitmapKeepsItsFormatAndGetsConvertedPixels) {
  UseDevice(16);
  // A 5-6-5 screen of one colour: red 31, green 32, blue 1.
  constexpr std::uint32_t pixel = (31u << 11) | (32u << 5) | 1u;
  Screen().Pixels = [](std::int32_t, std::int32_t) { return pixel; };
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(2, 2);
  ScreenShot(Screen(), 0, 0, 6, 5, bitmap);
  EXPECT_EQ(bitmap.HandleType(), bmDIB);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  EXPECT_EQ(bitmap.Width(), 6);
  EXPECT_EQ(bitmap.Height(), 5);
  // Widened by bit replication: 31 -> 255, 32 -> 130, 1 -> 8.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(bitmap.Pixel(x, y), RGB(255, 130, 8));
}

TEST_F(ScreenShotTest, GrabberOfAnotherFormatThanTheInstalledDeviceIsRefused) {
  UseDevice(32);
  FakeScreenGrabber other(std::make_shared<FakeScreenDevice>(16), ScreenSize{64, 48});
  for (const TPixelFormat format : {pfDevice, pf24bit}) {
    SCOPED_TRACE(int(format));
    TBitmap bitmap;
    bitmap.SetPixelFormat(format);
    EXPECT_THROW_TEXT(ScreenShot(other, 0, 0, 8, 6, bitmap), EInvalidGraphicOperation,
                      kGrabDeviceNotInstalled);
    EXPECT_EQ(bitmap.Width(), 8);
    EXPECT_EQ(bitmap.Height(), 6);
    EXPECT_EQ(bitmap.PixelFormat(), format);
  }
  EXPECT_EQ(other.Calls, (std::vector<std::string>{"Device", "Device"})) << "no copy";
}

TEST_F(ScreenShotTest, UnreadableScreenLeavesTheNewSizeWithoutACopy) {
  UseDevice(32);
  Screen().Readable = false;
  TBitmap bitmap;
  ScreenShot(Screen(), 0, 0, 8, 6, bitmap);
  EXPECT_EQ(bitmap.Width(), 8);
  EXPECT_EQ(bitmap.Height(), 6);
  EXPECT_EQ(Screen().Calls, std::vector<std::string>{"Device"});
}

}  // namespace
}  // namespace snapdeck
