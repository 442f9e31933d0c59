// The converter's input reader on good and bad files: every bad one gives a clear message
// and no crash, sizes are checked against the bytes that are there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "tools/ConvertInput.h"
#include "tools/PixelRows.h"

namespace snapdeck {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

std::vector<std::uint8_t> Ppm(const std::string& header, std::size_t pixelBytes) {
  std::vector<std::uint8_t> bytes = Bytes(header);
  for (std::size_t i = 0; i < pixelBytes; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37));
  return bytes;
}

// A 24-bit BMP of 2 x 2 pixels, top-down when Height is negative.
std::vector<std::uint8_t> Bmp24(std::int32_t width, std::int32_t height, std::size_t pixelBytes) {
  std::vector<std::uint8_t> b(54, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(54 + pixelBytes));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  put32(34, static_cast<std::uint32_t>(pixelBytes));
  for (std::size_t i = 0; i < pixelBytes; ++i) b.push_back(static_cast<std::uint8_t>(i * 11));
  return b;
}

TEST(ReadInputImage, RefusesBadFilesWithAMessageThatSaysWhy) {
  struct TCase {
    const char* What;
    std::vector<std::uint8_t> File;
    std::string Message;
  };
  const TCase cases[] = {
      {"empty", {}, "not a BMP or binary PPM file"},
      {"text", Bytes("hello"), "not a BMP or binary PPM file"},
      {"ASCII PPM", Bytes("P3\n1 1\n255\n0 0 0\n"),
       "PPM type P3 is not supported (only binary P6)"},
      {"16-bit PPM", Ppm("P6\n1 1\n65535\n", 6), "PPM maxval 65535 is not supported (only 255)"},
      {"no maxval", Bytes("P6\n4 4\n"), "truncated PPM header: no maxval"},
      {"bad width", Bytes("P6\nx 4 255\n"), "bad PPM header: width is not a number"},
      {"short raster", Ppm("P6\n2 2\n255\n", 11), "truncated PPM: 11 bytes of pixels, 12 expected"},
      {"lying size", Ppm("P6\n65535 65535\n255\n", 30),
       "truncated PPM: 30 bytes of pixels, 12884508675 expected"},
      {"wide PPM", Ppm("P6\n70000 1\n255\n", 210000), "the width 70000 is over 65535"},
      {"huge number", Bytes("P6\n99999999999 1\n255\n"), "bad PPM header: width is too large"},
      {"tall BMP", Bmp24(1, 70000, 0), "the height 70000 is over 65535"},
      {"top-down tall BMP", Bmp24(1, -70000, 0), "the height 70000 is over 65535"},
      {"old 12-byte header",
       [] {
         // BITMAPCOREHEADER: size 12, 16-bit width 4 and height 3, 1 plane, 24 bits.
         auto b = Bmp24(0, 0, 0);
         b.resize(26);
         for (const auto& [at, value] : {std::pair{14, 12}, {18, 4}, {20, 3}, {22, 1}, {24, 24}})
           b[std::size_t(at)] = std::uint8_t(value);
         b.insert(b.end(), 36, 0x55);
         return b;
       }(),
       "a BMP header of 12 bytes is not supported (only BITMAPINFOHEADER, 40 bytes, and its "
       "successors)"},
  };
  for (const TCase& c : cases) {
    try {
      ReadInputImage(c.File);
      ADD_FAILURE() << c.What << ": no exception";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(std::string(e.what()), c.Message) << c.What;
    }
  }
  // A BMP whose rows are missing: the bitmap's own reader says so.
  EXPECT_THROW(ReadInputImage(Bmp24(2, 2, 5)), EInvalidGraphic);
  EXPECT_THROW(ReadInputImage(Bmp24(30000, 30000, 16)), EInvalidGraphic);
}

TEST(ReadInputImage, ReadsPpmAndTopDownBmpInImageOrder) {
  // PPM with a comment: red, green / blue, white.
  const std::vector<std::uint8_t> ppm = {'P', '6',  '\n', '#', ' ', 'c',  '\n', '2', ' ',
                                         '2', '\n', '2',  '5', '5', '\n', 255,  0,   0,
                                         0,   255,  0,    0,   0,   255,  255,  255, 255};
  const auto fromPpm = ReadInputImage(ppm);
  EXPECT_EQ(fromPpm->Pixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(fromPpm->Pixel(1, 0), RGB(0, 255, 0));
  EXPECT_EQ(fromPpm->Pixel(0, 1), RGB(0, 0, 255));

  // The same picture as a top-down BMP: first stored row is the top one.
  std::vector<std::uint8_t> bmp = Bmp24(2, -2, 0);
  const std::uint8_t rows[] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  bmp.insert(bmp.end(), std::begin(rows), std::end(rows));
  bmp[34] = 16;
  const auto fromBmp = ReadInputImage(bmp);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(fromBmp->Pixel(x, y), fromPpm->Pixel(x, y)) << x << "," << y;
}

TEST(MakeCaptureOf, GivesADeviceBitmapOfTheChosenDepth) {
  for (const int bits : {32, 24, 16, 8}) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(2, 1);
    std::uint8_t* row = bitmap.ScanLine(0).data();
    // (250, 5, 5) and (10, 10, 200), blue first.
    const std::uint8_t pixels[] = {5, 5, 250, 200, 10, 10};
    std::copy(std::begin(pixels), std::end(pixels), row);
    MakeCaptureOf(bitmap, bits);
    EXPECT_EQ(bitmap.PixelFormat(), pfDevice);
    EXPECT_EQ(bitmap.BitsPerPixel(), bits);
    if (bits == 8) {
      // The nearest colours of the halftone palette.
      EXPECT_EQ(bitmap.Pixel(0, 0), RGB(255, 0, 0));
      EXPECT_EQ(bitmap.Pixel(1, 0), RGB(0, 0, 204));
    }
  }
}

// The row pass with SSSE3 and without: every width from 0 to 40 (blocks and tails of every
// length), both channel orders and both capture depths, against the pixels spelled out; the
// bytes after the row stay untouched.
TEST(WidenRow, BothFormsGiveEveryPixelAndNothingMore) {
  for (const int step : {3, 4})
    for (const bool redFirst : {true, false})
      for (int width = 0; width <= 40; ++width) {
        SCOPED_TRACE(std::to_string(step) + (redFirst ? " red first, " : " blue first, ") +
                     std::to_string(width));
        std::vector<std::uint8_t> in(std::size_t(width) * 3);
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 29 + 3);
        std::vector<std::uint8_t> expected(std::size_t(width * step) + 8, 0xEE);
        for (int x = 0; x < width; ++x) {
          const std::uint8_t* p = &in[std::size_t(x) * 3];
          std::uint8_t* out = &expected[std::size_t(x * step)];
          out[0] = redFirst ? p[2] : p[0];
          out[1] = p[1];
          out[2] = redFirst ? p[0] : p[2];
          if (step == 4) out[3] = 0;
        }
        for (const auto widen : {&WidenRow, &WidenRowScalar}) {
          std::vector<std::uint8_t> out(expected.size(), 0xEE);
          widen(in.data(), out.data(), width, redFirst, step);
          EXPECT_EQ(out, expected) << (widen == &WidenRow ? "WidenRow" : "WidenRowScalar");
        }
      }
}

}  // namespace
}  // namespace snapdeck
