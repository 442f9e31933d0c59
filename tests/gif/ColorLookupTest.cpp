// The colour lookups: the cell cache against a plain nearest search and against the plain
// row-by-row mapping, its seeding and first-come rules, and the computed lookups' formulas.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>

#include "BlockCells.h"
#include "ColorLookup.h"
#include "Ditherer.h"
#include "tests/gif/ReferenceReduction.h"
#include "tests/gif/TestImages.h"

namespace snapdeck {
namespace {

std::vector<TRGBColor> RandomPalette(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<TRGBColor> p(static_cast<std::size_t>(count));
  for (auto& c : p) {
    c = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
         static_cast<std::uint8_t>(rng())};
  }
  return p;
}

int BruteNearest(const std::vector<TRGBColor>& p, int r, int g, int b) {
  int best = 1 << 20, found = -1;
  for (int i = 0; i < static_cast<int>(p.size()); ++i) {
    const int d = std::abs(r - p[i].R) + std::abs(g - p[i].G) + std::abs(b - p[i].B);
    if (d < best) best = d, found = i;
  }
  return found;
}

TEST(FastColorLookup, FirstColourOfACellGetsTheNearestEntry) {
  for (const int count : {1, 7, 16, 17, 100, 256}) {
    SCOPED_TRACE(count);
    auto palette = RandomPalette(count, static_cast<unsigned>(count));
    // Repeated entries, as the unused black entries of an octree palette are.
    if (count > 20)
      std::fill(palette.begin() + count / 2, palette.begin() + count / 2 + 8, palette[3]);
    TFastColorLookup lookup(palette);
    EXPECT_EQ(lookup.ColorCount(), count);
    std::mt19937 rng(99);
    for (int i = 0; i < 4000; ++i) {
      const auto r = static_cast<std::uint8_t>(rng()), g = static_cast<std::uint8_t>(rng()),
                 b = static_cast<std::uint8_t>(rng());
      const int cell = TFastColorLookup::CellOf(r, g, b);
      const std::uint16_t before = lookup.Cell(cell);
      std::uint8_t r2, g2, b2;
      const int got = lookup.MapColor(r, g, b, r2, g2, b2);
      if (before == TFastColorLookup::EmptyCell) {
        ASSERT_EQ(got, BruteNearest(palette, r, g, b)) << int{r} << "," << int{g} << "," << int{b};
      } else {
        ASSERT_EQ(got, before);
      }
      EXPECT_EQ((TRGBColor{r2, g2, b2}), palette[static_cast<std::size_t>(got)]);
    }
  }
}

TEST(FastColorLookup, ColoursOfOneCellShareTheFirstAnswer) {
  // (200, 100, 50) and (203, 101, 54) share a cell; entry 0 is nearer to the first, entry 1 to
  // the second. Whichever is looked up first decides for both.
  const std::vector<TRGBColor> palette = {{198, 100, 50}, {206, 101, 56}};
  std::uint8_t r2, g2, b2;
  for (const bool firstIsA : {true, false}) {
    TFastColorLookup lookup(palette);
    const int first = firstIsA ? lookup.MapColor(200, 100, 50, r2, g2, b2)
                               : lookup.MapColor(203, 101, 54, r2, g2, b2);
    const int second = firstIsA ? lookup.MapColor(203, 101, 54, r2, g2, b2)
                                : lookup.MapColor(200, 100, 50, r2, g2, b2);
    EXPECT_EQ(first, firstIsA ? 0 : 1);
    EXPECT_EQ(second, first);
  }
}

TEST(FastColorLookup, EntriesSeedTheirCellsLowestFirst) {
  // Entry 2 (0, 0, 7) lies in the cell of entry 0, black; entry 1 is an exact match for the
  // pixel but loses to the seeded cell.
  const std::vector<TRGBColor> palette = {{0, 0, 0}, {5, 5, 5}, {0, 0, 7}};
  TFastColorLookup lookup(palette);
  std::uint8_t r2, g2, b2;
  EXPECT_EQ(lookup.Cell(TFastColorLookup::CellOf(0, 0, 7)), 0);
  EXPECT_EQ(lookup.MapColor(5, 5, 5, r2, g2, b2), 0);
  EXPECT_EQ((TRGBColor{r2, g2, b2}), (TRGBColor{0, 0, 0}));
  // A tie between entries outside any seeded cell goes to the lowest index.
  TFastColorLookup tie(std::vector<TRGBColor>{{100, 0, 0}, {120, 0, 0}, {100, 0, 0}});
  EXPECT_EQ(tie.MapColor(110, 0, 0, r2, g2, b2), 0);
}

// Whole images through the plain engine (runs, blocks copied from the row above) give what a
// plain pixel-by-pixel mapping gives.
TEST(FastColorLookup, RowMappingMatchesPixelByPixelMapping) {
  struct Case {
    const char* name;
    testimages::Image img;
  };
  const Case cases[] = {{"runs", testimages::Runs(203, 67, 3000, 11)},
                        {"gradient", testimages::Gradient(150, 90)},
                        {"one column", testimages::Runs(1, 40, 50, 12)},
                        {"15 wide", testimages::Runs(15, 30, 20, 13)}};
  auto palette = RandomPalette(236, 5);
  palette.resize(256);  // Black padding at the end, as an octree palette has it.
  std::vector<reference::Rgb> refPalette;
  for (const auto& c : palette) refPalette.push_back({c.R, c.G, c.B});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& img = c.img;
    TFastColorLookup lookup(palette);
    TDitherEngine engine(img.Width, lookup);
    std::vector<std::uint8_t> ours(static_cast<std::size_t>(img.Width) * img.Height);
    for (int y = 0; y < img.Height; ++y) {
      const std::uint8_t* s = &img.Bgr[static_cast<std::size_t>(y * img.Stride)];
      std::uint8_t* d = &ours[static_cast<std::size_t>(y) * img.Width];
      engine.DitherRow(s, d, y > 0 ? s - img.Stride : nullptr, y > 0 ? d - img.Width : nullptr);
      engine.StartNextLine();
    }
    EXPECT_EQ(ours,
              reference::MapNearest(refPalette, img.Bgr.data(), img.Width, img.Height, img.Stride));
  }
}

TEST(FastColorLookup, BothFormsOfABlocksCellsGiveEachPixelsCell) {
  std::mt19937 rng(5);
  std::vector<std::uint8_t> pixels(48);
  const TBlockCellsFn ssse3 = BlockCellsSSSE3();
  if (ssse3 == nullptr) std::cout << "no SSSE3 here: only the plain form is checked\n";
  for (int k = 0; k < 500; ++k) {
    for (auto& p : pixels) p = static_cast<std::uint8_t>(rng());
    std::uint16_t plain[16], fast[16];
    BlockCellsScalar(pixels.data(), plain);
    for (int i = 0; i < 16; ++i) {
      const std::uint8_t* p = &pixels[static_cast<std::size_t>(3 * i)];
      ASSERT_EQ(plain[i], TFastColorLookup::CellOf(p[2], p[1], p[0])) << i;
    }
    if (ssse3 == nullptr) continue;
    ssse3(pixels.data(), fast);
    ASSERT_TRUE(std::equal(plain, plain + 16, fast));
  }
}

TEST(ComputedLookups, FollowTheirFormulas) {
  struct Case {
    const char* name;
    std::unique_ptr<TColorLookup> lookup;
    TRGBColor in;
    int index;
    TRGBColor out;
  };
  Case cases[] = {
      {"black and white at 128 grey",
       std::make_unique<TMonochromeLookup>(),
       {128, 128, 128},
       1,
       {255, 255, 255}},
      {"black and white at 127 grey",
       std::make_unique<TMonochromeLookup>(),
       {127, 127, 127},
       0,
       {0, 0, 0}},
      {"grey ramp", std::make_unique<TGrayScaleLookup>(), {255, 0, 0}, 76, {76, 76, 76}},
      {"grey ramp white",
       std::make_unique<TGrayScaleLookup>(),
       {255, 255, 255},
       255,
       {255, 255, 255}},
      {"web cube rounds up from 3 below",
       std::make_unique<TNetscapeColorLookup>(),
       {48, 47, 255},
       6 * 0 + 36 * 1 + 5,
       {51, 0, 255}},
      {"web cube rounds down below that",
       std::make_unique<TNetscapeColorLookup>(),
       {25, 101, 102},
       6 * 2 + 2,
       {0, 102, 102}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint8_t r2, g2, b2;
    EXPECT_EQ(c.lookup->MapColor(c.in.R, c.in.G, c.in.B, r2, g2, b2), c.index);
    EXPECT_EQ((TRGBColor{r2, g2, b2}), c.out);
  }
  EXPECT_EQ(TMonochromeLookup().ColorCount(), 2);
  EXPECT_EQ(TGrayScaleLookup().ColorCount(), 256);
  EXPECT_EQ(TNetscapeColorLookup().ColorCount(), 216);
  EXPECT_EQ(TFastColorLookup(std::vector<TRGBColor>{}).ColorCount(), 0);
}

}  // namespace
}  // namespace snapdeck
