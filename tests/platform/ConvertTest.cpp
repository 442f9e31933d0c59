// In-place pixel format conversions: each pair the capture, the colour reduction and the GIF
// import rely on, checked pixel by pixel against values worked out by hand.

#include <gtest/gtest.h>

#include <memory>

#include "platform/Bitmap.h"
#include "platform/Exception.h"

namespace snapdeck {
namespace {

void PutWord16(TBitmap& B, int X, int Y, std::uint16_t W) {
  auto row = B.ScanLine(Y);
  row[std::size_t(2 * X)] = std::uint8_t(W);
  row[std::size_t(2 * X + 1)] = std::uint8_t(W >> 8);
}

std::array<std::uint8_t, 3> BGRAt(const TBitmap& B, int X, int Y) {
  auto row = B.ScanLine(Y);
  const std::size_t i = std::size_t(3 * X);
  return {row[i], row[i + 1], row[i + 2]};
}

// A 5-6-5 device pixel to 24 bits: 5-bit channels widen as (v shl 3) or (v shr 2), the 6-bit
// green as (v shl 2) or (v shr 4).
TEST(Convert, Device565To24Bits) {
  ScopedScreenDevice screen(std::make_shared<FakeScreenDevice>(16));
  struct Case {
    std::uint16_t Word;
    std::uint8_t B, G, R;
  };
  const Case cases[] = {
      {0x0000, 0, 0, 0},       {0xFFFF, 255, 255, 255}, {0xF800, 0, 0, 255},
      {0x07E0, 0, 255, 0},     {0x001F, 255, 0, 0},     {0x0841, 8, 8, 8},
      {0x8410, 132, 130, 132}, {0x7BEF, 123, 125, 123}, {(1 << 11) | (33 << 5) | 30, 247, 134, 8},
  };
  TBitmap b;
  b.SetSize(int(std::size(cases)), 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) PutWord16(b, int(i), 0, cases[i].Word);
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(b.HandleType(), bmDIB);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(BGRAt(b, int(i), 0), (std::array<std::uint8_t, 3>{c.B, c.G, c.R}))
        << std::hex << c.Word;
  }
}

TEST(Convert, Words555To24BitsAndBack) {
  TBitmap b;
  b.SetPixelFormat(pf15bit);
  b.SetSize(3, 1);
  PutWord16(b, 0, 0, 0x7FFF);
  PutWord16(b, 1, 0, (1 << 10) | (2 << 5) | 3);
  PutWord16(b, 2, 0, 0x8000 | (31 << 10));  // bit 15 is not part of any channel
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(BGRAt(b, 0, 0), (std::array<std::uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(BGRAt(b, 1, 0), (std::array<std::uint8_t, 3>{24, 16, 8}));
  EXPECT_EQ(BGRAt(b, 2, 0), (std::array<std::uint8_t, 3>{0, 0, 255}));
  b.SetPixelFormat(pf15bit);
  auto row = b.ScanLine(0);
  EXPECT_EQ(row[2] | (row[3] << 8), (1 << 10) | (2 << 5) | 3);
}

// A capture on a palette display becomes 24 bits through the palette it carries.
TEST(Convert, PaletteDisplayCaptureTo24BitsByItsPalette) {
  ScopedScreenDevice screen(std::make_shared<FakeScreenDevice>(8));
  TBitmap b;
  b.SetSize(3, 1);
  auto system = ScreenDevice().SystemPaletteEntries();
  ASSERT_EQ(system.size(), 256u);
  b.SetPalette(TPalette(system));
  b.ScanLine(0)[0] = 0;
  b.ScanLine(0)[1] = 13 + 0;  // halftone cube entry 13: r 0, g 0, b 3 -> (0, 0, 153)
  b.ScanLine(0)[2] = 255;
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(BGRAt(b, 0, 0), (std::array<std::uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(BGRAt(b, 1, 0), (std::array<std::uint8_t, 3>{153, 0, 0}));
  EXPECT_EQ(BGRAt(b, 2, 0), (std::array<std::uint8_t, 3>{255, 255, 255}));
}

TEST(Convert, TrueColourWidths) {
  ScopedScreenDevice screen(std::make_shared<FakeScreenDevice>(32));
  TBitmap b;
  b.SetSize(2, 2);
  auto row = b.ScanLine(1);
  row[4] = 1;
  row[5] = 2;
  row[6] = 3;
  row[7] = 0xEE;  // the unused byte goes
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(BGRAt(b, 1, 1), (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(b.RowStride(), 8u);
  b.SetPixelFormat(pf32bit);
  const auto back = b.ScanLine(1);
  EXPECT_EQ(std::vector<std::uint8_t>(back.begin() + 4, back.end()),
            (std::vector<std::uint8_t>{1, 2, 3, 0}));
  b.SetPixelFormat(pf16bit);
  row = b.ScanLine(1);
  EXPECT_EQ(row[2] | (row[3] << 8), (0 << 11) | (0 << 5) | 0)
      << "1, 2, 3 keep no high bits at 5-6-5";
  b.SetPixelFormat(pfDevice);
  EXPECT_EQ(b.HandleType(), bmDDB);
  EXPECT_EQ(b.BitsPerPixel(), 32);
}

TEST(Convert, DeviceWordsTo24BitsDropEveryUnusedByte) {
  ScopedScreenDevice screen(std::make_shared<FakeScreenDevice>(32));
  // Widths around the four-pixel steps of the conversion, two rows so that padding follows
  // pixels on every row.
  for (int width = 1; width <= 9; ++width) {
    TBitmap b;
    b.SetSize(width, 2);
    for (int y = 0; y < 2; ++y) {
      auto row = b.ScanLine(y);
      for (int x = 0; x < width; ++x) {
        for (int i = 0; i < 3; ++i)
          row[static_cast<std::size_t>(x * 4 + i)] =
              static_cast<std::uint8_t>(y * 100 + x * 10 + i);
        row[static_cast<std::size_t>(x * 4 + 3)] = 0xEE;
      }
    }
    b.SetPixelFormat(pf24bit);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < width; ++x) {
        const auto v = static_cast<std::uint8_t>(y * 100 + x * 10);
        const auto expected = std::array<std::uint8_t, 3>{v, static_cast<std::uint8_t>(v + 1),
                                                          static_cast<std::uint8_t>(v + 2)};
        EXPECT_EQ(BGRAt(b, x, y), expected) << width << " " << x << " " << y;
      }
      const auto out = b.ScanLine(y);
      for (std::size_t i = static_cast<std::size_t>(width) * 3; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0) << "padding " << width << " " << y;
    }
  }
}

TEST(Convert, IndexedFormats) {
  const TPalette four(
      std::vector<TPaletteEntry>{{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}});
  TBitmap b;
  b.SetPixelFormat(pf4bit);
  b.SetSize(3, 1);
  b.SetPalette(four);
  b.ScanLine(0)[0] = 0x12;
  b.ScanLine(0)[1] = 0x30;

  // 4 to 8 bits: indices and palette stay.
  b.SetPixelFormat(pf8bit);
  EXPECT_EQ(b.Palette(), four);
  EXPECT_EQ(b.ScanLine(0)[0], 1);
  EXPECT_EQ(b.ScanLine(0)[1], 2);
  EXPECT_EQ(b.ScanLine(0)[2], 3);

  // 8 to 24 bits by the colour table, and back to 8 by the nearest entry of the palette.
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(b.Pixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(b.Pixel(2, 0), RGB(0, 0, 255));
  b.ScanLine(0)[3] = 10;  // pixel 1 gets some blue: (0, 255, 10) is still nearest to green
  b.SetPixelFormat(pf8bit);
  EXPECT_EQ(b.Palette(), four);
  EXPECT_EQ(b.ScanLine(0)[0], 1);
  EXPECT_EQ(b.ScanLine(0)[1], 2);

  // Indices that do not fit go through true colour: 8 bits with index 3 to 1 bit.
  b.SetPixelFormat(pf1bit);
  EXPECT_EQ(b.Palette(), FixedColorTable(1)) << "four entries do not fit one bit";
  EXPECT_EQ(b.Pixel(0, 0), clBlack);
}

TEST(Convert, TrueColourToIndexedWithoutPaletteUsesTheFixedTables) {
  for (auto [format, bits] : {std::pair{pf1bit, 1}, std::pair{pf4bit, 4}, std::pair{pf8bit, 8}}) {
    const TPalette table = FixedColorTable(bits);
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(table.Count(), 1);
    auto row = b.ScanLine(0);
    for (int i = 0; i < table.Count(); ++i) {
      row[std::size_t(3 * i)] = table[i].peBlue;
      row[std::size_t(3 * i + 1)] = table[i].peGreen;
      row[std::size_t(3 * i + 2)] = table[i].peRed;
    }
    b.SetPixelFormat(format);
    EXPECT_EQ(b.Palette(), table);
    for (int i = 0; i < table.Count(); ++i)
      ASSERT_EQ(b.Pixel(i, 0), RGB(table[i].peRed, table[i].peGreen, table[i].peBlue))
          << bits << " bits, " << i;
  }
}

TEST(Convert, FixedTables) {
  EXPECT_EQ(FixedColorTable(1).Count(), 2);
  const TPalette sixteen = FixedColorTable(4);
  ASSERT_EQ(sixteen.Count(), 16);
  EXPECT_EQ(sixteen[7], (TPaletteEntry{192, 192, 192, 0}));
  EXPECT_EQ(sixteen[8], (TPaletteEntry{128, 128, 128, 0}));
  EXPECT_EQ(sixteen[15], (TPaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(FixedColorTable(8), CreateHalftonePalette());
  EXPECT_TRUE(FixedColorTable(24).IsEmpty());
}

}  // namespace
}  // namespace snapdeck
