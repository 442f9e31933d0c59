// Palettes, the fixed palettes and the screen device test double.

#include <gtest/gtest.h>

#include <set>

#include "platform/Exception.h"
#include "platform/Messages.h"
#include "platform/Palette.h"
#include "platform/ScreenDevice.h"
#include "tests/support/ExceptionText.h"

namespace snapdeck {
namespace {

TEST(Palette, DefaultPaletteHoldsTheTwentyStaticColours) {
  const std::vector<TPaletteEntry> expected = {
      {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
      {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
      {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
      {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
      {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};
  EXPECT_EQ(DefaultPalette().Entries(), expected);
  EXPECT_EQ(&DefaultPalette(), &DefaultPalette()) << "one shared palette";
}

TEST(Palette, HalftonePaletteLayout) {
  const TPalette h = CreateHalftonePalette();
  ASSERT_EQ(h.Count(), 256);
  const auto& d = DefaultPalette();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(h[i], d[i]);
    EXPECT_EQ(h[246 + i], d[10 + i]);
  }
  EXPECT_EQ(h[10 + 36 * 5 + 6 * 2 + 1], (TPaletteEntry{255, 102, 51, 0}));
  EXPECT_EQ(h[226], (TPaletteEntry{12, 12, 12, 0}));
  EXPECT_EQ(h[245], (TPaletteEntry{240, 240, 240, 0}));
  std::set<std::tuple<int, int, int>> cube;
  for (int i = 10; i < 226; ++i) cube.insert({h[i].peRed, h[i].peGreen, h[i].peBlue});
  EXPECT_EQ(cube.size(), 216u);
}

TEST(Palette, EntriesAndLimits) {
  const TPalette p(std::vector<TPaletteEntry>{{1, 2, 3, 4}, {5, 6, 7, 0}, {8, 9, 10, 0}});
  TPaletteEntry out[4] = {};
  EXPECT_EQ(p.GetEntries(1, 4, out), 2);
  EXPECT_EQ(out[0], (TPaletteEntry{5, 6, 7, 0}));
  EXPECT_EQ(p.GetEntries(3, 1, out), 0);
  EXPECT_EQ(p.GetEntries(-1, 1, out), 0);
  const TPalette copy = p;
  EXPECT_EQ(copy, p);
  EXPECT_TRUE(TPalette().IsEmpty());
  EXPECT_THROW_TEXT(TPalette(std::vector<TPaletteEntry>(257)), EInvalidGraphic,
                    kTooManyPaletteEntries);
}

TEST(ScreenDevice, TestDoubleFormats) {
  struct Case {
    int Bits;
    TDeviceFormat Format;
    std::uint32_t Caps;
    std::size_t Entries;
  };
  const Case cases[] = {{32, {32, 0xFF0000, 0xFF00, 0xFF, false}, 0, 0},
                        {24, {24, 0xFF0000, 0xFF00, 0xFF, false}, 0, 0},
                        {16, {16, 0xF800, 0x07E0, 0x001F, false}, 0, 0},
                        {8, {8, 0, 0, 0, true}, RC_PALETTE, 256}};
  for (const Case& c : cases) {
    FakeScreenDevice d(c.Bits);
    EXPECT_EQ(d.Format(), c.Format);
    EXPECT_EQ(d.RasterCaps(), c.Caps);
    EXPECT_EQ(d.SystemPaletteEntries().size(), c.Entries);
  }
  EXPECT_EQ(FakeScreenDevice(8).SystemPaletteEntries(), CreateHalftonePalette().Entries());
  EXPECT_THROW(FakeScreenDevice(15), EInvalidGraphic);

  EXPECT_EQ(ScreenDevice().Format().BitsPerPixel, 32)
      << "without a display the platform has a 32-bit screen";
  {
    ScopedScreenDevice eight(std::make_shared<FakeScreenDevice>(8));
    EXPECT_EQ(ScreenDevice().Format().BitsPerPixel, 8);
  }
  EXPECT_EQ(ScreenDevice().Format().BitsPerPixel, 32);
}

}  // namespace
}  // namespace snapdeck
