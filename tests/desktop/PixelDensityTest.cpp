// Captures at a pixel density: the rounding of sizes, the placing of a picture one for one or
// scaled up by nearest neighbour, and a frozen picture of a scaled output read back as a screen.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "desktop/FrozenScreen.h"
#include "desktop/PixelDensity.h"
#include "desktop/fakes/FakeScreenGrabber.h"
#include "platform/Bitmap.h"
#include "platform/ScreenDevice.h"

namespace snapdeck {
namespace {

// Pixels as 32-bit words, row after row: Value(x, y) = 100 * y + x + 1 (0 stays "not drawn").
std::vector<std::uint32_t> Numbered(int width, int height) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(std::uint32_t(100 * y + x + 1));
  return pixels;
}

TPlacedPicture Placed(const std::vector<std::uint32_t>& pixels, int width, int height,
                      const TRect& area) {
  TPlacedPicture picture;
  picture.Pixels = reinterpret_cast<const std::uint8_t*>(pixels.data());
  picture.Stride = std::ptrdiff_t(width) * 4;
  picture.Width = width;
  picture.Height = height;
  picture.Area = area;
  return picture;
}

std::vector<std::uint32_t> Words(const TBitmap& bitmap) {
  std::vector<std::uint32_t> words;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const auto row = bitmap.ConstScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      std::uint32_t word = 0;
      std::memcpy(&word, row.data() + std::size_t(x) * 4, 4);
      words.push_back(word);
    }
  }
  return words;
}

class PixelDensityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = std::make_shared<FakeScreenDevice>(32);
    installed_ = std::make_unique<ScopedScreenDevice>(device_);
  }
  // A device bitmap of the installed 32-bit device, all 0.
  static void Blank(TBitmap& bitmap, int width, int height) {
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
      std::memset(bitmap.ScanLine(y).data(), 0, std::size_t(width) * 4);
  }

 private:
  std::shared_ptr<FakeScreenDevice> device_;
  std::unique_ptr<ScopedScreenDevice> installed_;
};

TEST(PixelDensity, SizesAndOffsetsRoundToTheNearestPixel) {
  struct Case {
    std::int32_t Width, Height;
    double Scale;
    ScreenSize Expected;
  };
  const Case cases[] = {
      {640, 480, 1.0, {640, 480}},
      {640, 480, 2.0, {1280, 960}},
      {853, 640, 1280.0 / 853, {1280, 960}},  // a 1.5 output whose logical width was rounded
      {50, 50, 1.25, {63, 63}},
      {1, 1, 0.4, {1, 1}},
      {0, 5, 2.0, {0, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " at " +
                 std::to_string(c.Scale));
    EXPECT_EQ(ScaledSize(c.Width, c.Height, c.Scale), c.Expected);
  }
  EXPECT_EQ(ScaledOffset(-960, 2.0), -1920);
  EXPECT_EQ(ScaledOffset(101, 1.25), 126);
}

// A rectangle inside a scale-2 output takes its pixels one for one from twice its offset.
TEST_F(PixelDensityTest, SameDensityCopiesOneForOne) {
  const auto pixels = Numbered(8, 4);  // the output: 4 x 2 units at (10, 20)
  TBitmap target;
  Blank(target, 4, 2);  // the capture of 2 x 1 units at (11, 21)
  DrawPlaced(Placed(pixels, 8, 4, Bounds(10, 20, 4, 2)), Bounds(11, 21, 2, 1), 2.0, target);
  EXPECT_EQ(Words(target), (std::vector<std::uint32_t>{203, 204, 205, 206, 303, 304, 305, 306}));
}

// An output of scale 1 in a capture at scale 2: each of its pixels becomes a 2 x 2 block, and
// what it does not cover (the capture reaches left of it) stays as it was.
TEST_F(PixelDensityTest, LowerDensityIsScaledUpByBlocks) {
  const auto pixels = Numbered(2, 2);
  TBitmap target;
  Blank(target, 6, 4);  // 3 x 2 units at (4, 0); the output lies at (5, 0)
  DrawPlaced(Placed(pixels, 2, 2, Bounds(5, 0, 2, 2)), Bounds(4, 0, 3, 2), 2.0, target);
  EXPECT_EQ(Words(target),
            (std::vector<std::uint32_t>{0, 0, 1,   1,   2,   2,   0, 0, 1,   1,   2,   2,
                                        0, 0, 101, 101, 102, 102, 0, 0, 101, 101, 102, 102}));
}

// A picture that reaches beyond the capture on every side is clipped to it.
TEST_F(PixelDensityTest, PictureBeyondTheCaptureIsClipped) {
  const auto pixels = Numbered(5, 5);
  TBitmap target;
  Blank(target, 2, 2);
  DrawPlaced(Placed(pixels, 5, 5, Bounds(-2, -2, 5, 5)), Bounds(0, 0, 2, 2), 1.0, target);
  EXPECT_EQ(Words(target), (std::vector<std::uint32_t>{203, 204, 303, 304}));
}

// The overlay's frozen picture of a scale-2 output, 8 x 4 pixels of the 4 x 2 units at
// (10, 20): a selection is taken from it at its density, black beyond it.
TEST_F(PixelDensityTest, FrozenPictureOfAScaledOutputIsReadAtItsDensity) {
  const auto pixels = Numbered(8, 4);
  TBitmap picture;
  Blank(picture, 8, 4);
  for (int y = 0; y < 4; ++y) std::memcpy(picture.ScanLine(y).data(), pixels.data() + y * 8, 32);
  FrozenScreen frozen(picture, Bounds(10, 20, 4, 2));
  EXPECT_EQ(frozen.PixelSize(13, 21, 2, 1), (ScreenSize{4, 2}));
  TBitmap target;
  Blank(target, 4, 2);
  ASSERT_TRUE(frozen.CopyRect(13, 21, 2, 1, target));
  EXPECT_EQ(Words(target), (std::vector<std::uint32_t>{207, 208, 0, 0, 307, 308, 0, 0}));
}

}  // namespace
}  // namespace snapdeck
