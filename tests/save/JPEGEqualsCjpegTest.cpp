// The central check of the JPEG output, as one table of cases: whatever the way in (the
// compressor on red, green, blue rows, the Save button's writer on a capture of any screen
// depth, snapdeck-convert on a PPM), our file is the one that
// "cjpeg -quality 90 -dct float -baseline" makes from the same pixels.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/Picture.h"
#include "save/JPEGCompress.h"
#include "save/JPEGWriter.h"
#include "tests/save/CaptureFixtures.h"
#include "tests/tools/ConvertRun.h"

namespace snapdeck {
namespace {

using namespace snapdeck::test;

const std::uint8_t* RgbRow(const void* context, int y) noexcept {
  return static_cast<const TRgbImage*>(context)->Pixel(0, y);
}

struct TCase {
  std::string Name;
  // Writes our JPEG file of the case to Ours and returns the pixels cjpeg gets.
  std::function<TRgbImage(const TTempDir& dir, const std::string& ours)> Make;
};

TCase Compressor(int w, int h) {
  return {"compressor " + std::to_string(w) + "x" + std::to_string(h),
          [w, h](const TTempDir&, const std::string& ours) {
            const TRgbImage image = MakeTestImage(w, h, unsigned(w * h));
            const TJPEGData data = CompressJPEG({image.Width, image.Height, jpRGB, RgbRow, &image});
            WriteFileBytes(ours, {data.Bytes.get(), data.Bytes.get() + data.Size});
            return image;
          }};
}

// The writer on a capture of a screen of Bits per pixel; the capture itself stays as it was.
TCase Writer(int bits) {
  return {"writer at " + std::to_string(bits) + " bits",
          [bits](const TTempDir&, const std::string& ours) {
            TPicture picture;
            picture.SetGraphic(MakeCapture(bits, MakeTestImage(97, 61, unsigned(bits))));
            SaveJPG(picture, ours);
            EXPECT_EQ(picture.Bitmap().PixelFormat(), pfDevice);
            return PixelsOf(picture.Bitmap());
          }};
}

TCase Tool(int w, int h) {
  return {"snapdeck-convert " + std::to_string(w) + "x" + std::to_string(h),
          [w, h](const TTempDir& dir, const std::string& ours) {
            const TRgbImage image = MakeTestImage(w, h, unsigned(w));
            WritePpm(dir / "in.ppm", image);
            EXPECT_EQ(Convert(dir, "in.ppm " + Quote(ours)).Status, 0);
            return image;
          }};
}

TEST(JPEG, EqualsCjpegOnTheSamePixels) {
  const TCase cases[] = {Compressor(1, 1),   Compressor(17, 9), Compressor(640, 480),
                         Compressor(333, 2), Writer(32),        Writer(24),
                         Writer(16),         Writer(8),         Tool(1, 1),
                         Tool(123, 77),      Tool(640, 360)};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const TRgbImage pixels = c.Make(dir, dir / "ours.jpg");
    WritePpm(dir / "same.ppm", pixels);
    ASSERT_EQ(RunCommand("cjpeg -quality 90 -dct float -baseline -outfile " +
                         Quote(dir / "peer.jpg") + " " + Quote(dir / "same.ppm")),
              0);
    EXPECT_EQ(ReadFileBytes(dir / "ours.jpg"), ReadFileBytes(dir / "peer.jpg"));
  }
}

}  // namespace
}  // namespace snapdeck
