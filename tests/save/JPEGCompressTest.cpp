// The JPEG compressor against djpeg: it decodes close to the source, the stream's markers carry
// the fixed settings, and library errors come back as exceptions with the library's code. (The
// bytes equal cjpeg's: JPEGEqualsCjpegTest.cpp.)

#include <gtest/gtest.h>
#include <jerror.h>
#include <jpeglib.h>

#include <cstdio>

#include "save/JPEGCompress.h"
#include "tests/save/TestFiles.h"

namespace snapdeck {
namespace {

using namespace snapdeck::test;

const std::uint8_t* RgbRow(const void* context, int y) noexcept {
  return static_cast<const TRgbImage*>(context)->Pixel(0, y);
}

std::vector<std::uint8_t> Compress(const TRgbImage& image) {
  const TJPEGData data = CompressJPEG({image.Width, image.Height, jpRGB, RgbRow, &image});
  return {data.Bytes.get(), data.Bytes.get() + data.Size};
}

TEST(CompressJPEG, DecodesCloseToTheSourceAndKeepsRedRed) {
  TTempDir dir;
  TRgbImage red{24, 16, {}};
  for (int i = 0; i < 24 * 16; ++i) red.Pixels.insert(red.Pixels.end(), {255, 0, 0});
  for (const TRgbImage& image : {MakeSmoothImage(200, 120), red}) {
    WriteFileBytes(dir / "ours.jpg", Compress(image));
    ASSERT_EQ(RunCommand("djpeg -pnm -outfile " + Quote(dir / "back.ppm") + " " +
                         Quote(dir / "ours.jpg")),
              0);
    const TRgbImage back = ReadPpm(dir / "back.ppm");
    ASSERT_EQ(back.Width, image.Width);
    ASSERT_EQ(back.Height, image.Height);
    EXPECT_GT(Psnr(back, image), 38.0) << image.Width;
  }
  const TRgbImage back = ReadPpm(dir / "back.ppm");
  EXPECT_GE(back.Pixel(5, 5)[0], 250);
  EXPECT_LE(back.Pixel(5, 5)[2], 5);
}

std::size_t FindMarker(const std::vector<std::uint8_t>& bytes, std::uint8_t marker) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == marker) return i;
  }
  return std::string::npos;
}

TEST(CompressJPEG, WritesJfifBaselineWithQuarterSizeChroma) {
  const std::vector<std::uint8_t> bytes = Compress(MakeTestImage(40, 30, 3));
  // Start of image, then the JFIF APP0 segment: length 16, "JFIF\0", version 1.01, density
  // unit 0, densities 1 and 1, no thumbnail.
  const std::vector<std::uint8_t> head = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',
                                          'F',  'I',  'F',  0x00, 0x01, 0x01, 0x00,
                                          0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
  ASSERT_GE(bytes.size(), head.size());
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + head.size()), head);

  // Baseline frame header: 8-bit samples, 30 x 40, components 1 (2x2, table 0), 2 and 3
  // (1x1, table 1); no progressive or extended frame.
  const std::size_t sof = FindMarker(bytes, 0xC0);
  ASSERT_NE(sof, std::string::npos);
  EXPECT_EQ(FindMarker(bytes, 0xC1), std::string::npos);
  EXPECT_EQ(FindMarker(bytes, 0xC2), std::string::npos);
  const std::vector<std::uint8_t> frame = {0x00, 0x11, 8, 0,    30, 0, 40,   3, 1,
                                           0x22, 0,    2, 0x11, 1,  3, 0x11, 1};
  EXPECT_EQ(
      std::vector<std::uint8_t>(bytes.begin() + sof + 2, bytes.begin() + sof + 2 + frame.size()),
      frame);

  // Quantisation table 0 starts with the luminance example table scaled by 20 percent:
  // 16 -> 3, 11 -> 2, 12 -> 2 (zig-zag order).
  const std::size_t dqt = FindMarker(bytes, 0xDB);
  ASSERT_NE(dqt, std::string::npos);
  EXPECT_EQ(bytes[dqt + 4], 0x00);
  EXPECT_EQ(bytes[dqt + 5], 3);
  EXPECT_EQ(bytes[dqt + 6], 2);
  EXPECT_EQ(bytes[dqt + 7], 2);
  // No restart interval and no Adobe marker.
  EXPECT_EQ(FindMarker(bytes, 0xDD), std::string::npos);
  EXPECT_EQ(FindMarker(bytes, 0xEE), std::string::npos);
}

TEST(CompressJPEG, EmptyImageGivesNoBytes) {
  const TRgbImage empty;
  for (const auto& [w, h] : {std::pair{0, 0}, {0, 5}, {5, 0}}) {
    const TJPEGData data = CompressJPEG({w, h, jpRGB, RgbRow, &empty});
    EXPECT_EQ(data.Size, 0u);
  }
}

const std::uint8_t* NeverCalled(const void*, int) noexcept {
  std::abort();
}

TEST(CompressJPEG, LibraryErrorBecomesAnExceptionWithItsCode) {
  try {
    CompressJPEG({70000, 2, jpRGB, NeverCalled, nullptr});
    FAIL() << "no exception";
  } catch (const EJPEG& e) {
    EXPECT_STREQ(e.what(), ("JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG)).c_str());
  }
}

}  // namespace
}  // namespace snapdeck
