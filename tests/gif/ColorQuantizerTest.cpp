// The octree quantiser: exact colours below the limit, the pruning order against a plain
// pixel-by-pixel octree, counts of large areas, and the refused settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "ColorQuantizer.h"
#include "ReductionTexts.h"
#include "gif/GIFTypes.h"
#include "tests/gif/ReferenceReduction.h"
#include "tests/gif/TestImages.h"

namespace snapdeck {
namespace {

using testimages::Image;

std::vector<TRGBColor> Quantize(const Image& img, int limit, int depth = 8) {
  TColorQuantizer q(limit, depth);
  q.FeedPixels(img.Bgr.data(), img.Width, img.Height, img.Stride);
  std::vector<TRGBColor> out(256);
  out.resize(static_cast<std::size_t>(q.ExportColors(out)));
  return out;
}

std::vector<TRGBColor> QuantizeReference(const Image& img, int limit, int depth = 8) {
  reference::Octree ref(limit, depth);
  ref.Feed(img.Bgr.data(), img.Width, img.Height, img.Stride);
  std::vector<TRGBColor> out;
  for (const auto& c : ref.Export()) {
    out.push_back({static_cast<std::uint8_t>(c.R), static_cast<std::uint8_t>(c.G),
                   static_cast<std::uint8_t>(c.B)});
  }
  return out;
}

// Interleaves the bits of red, green and blue from the top: the order in which the tree's
// slots are visited.
std::uint32_t SlotOrderKey(const TRGBColor& c) {
  std::uint32_t key = 0;
  for (int bit = 7; bit >= 0; --bit) {
    key =
        (key << 3) | (((c.R >> bit) & 1u) << 2) | (((c.G >> bit) & 1u) << 1) | ((c.B >> bit) & 1u);
  }
  return key;
}

TEST(ColorQuantizer, FewColoursComeOutExactlyInSlotOrder) {
  const Image img = testimages::Runs(97, 61, 236, 7);
  std::set<std::uint32_t> seen;
  std::vector<TRGBColor> expected;
  for (int y = 0; y < img.Height; ++y) {
    for (int x = 0; x < img.Width; ++x) {
      const std::uint8_t* p = &img.Bgr[static_cast<std::size_t>(y * img.Stride + 3 * x)];
      if (seen.insert(p[0] | (p[1] << 8) | (p[2] << 16)).second) {
        expected.push_back({p[2], p[1], p[0]});
      }
    }
  }
  ASSERT_LE(expected.size(), 236u);
  ASSERT_GT(expected.size(), 200u);
  std::sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return SlotOrderKey(a) < SlotOrderKey(b); });
  EXPECT_EQ(Quantize(img, 236), expected);
}

TEST(ColorQuantizer, RedBitIsTheHighestOfASlot) {
  // Red alone in bit 7 sorts after green and blue together.
  TColorQuantizer q(8, 8);
  q.InsertColor(128, 0, 0);
  q.InsertColor(0, 128, 128);
  q.InsertColor(0, 0, 128);
  std::vector<TRGBColor> out(8);
  ASSERT_EQ(q.ExportColors(out), 3);
  EXPECT_EQ(out[0], (TRGBColor{0, 0, 128}));
  EXPECT_EQ(out[1], (TRGBColor{0, 128, 128}));
  EXPECT_EQ(out[2], (TRGBColor{128, 0, 0}));
}

// Many colours force merges after almost every new one; the result must be the plain
// octree's, pixel order and all, for tight and loose limits.
TEST(ColorQuantizer, MatchesThePlainOctreeWhenPruning) {
  struct Case {
    const char* name;
    Image img;
    int limit;
  };
  const Case cases[] = {
      {"gradient 236", testimages::Gradient(211, 93), 236},
      {"gradient 16", testimages::Gradient(64, 64), 16},
      {"many colours 236", testimages::Runs(301, 257, 60000, 3), 236},
      {"many colours 2", testimages::Runs(120, 40, 5000, 4), 2},
      {"few colours 1", testimages::Runs(50, 20, 30, 5), 1},
      {"no repeated rows 255", testimages::Runs(600, 300, 100000, 6, false), 255},
      {"photograph 236", testimages::Photo(333, 217, 8), 236},
      {"photograph 16", testimages::Photo(130, 70, 9), 16},
      // More pixels than the counts held back from the leaves may take between two flushes.
      {"large photograph 236", testimages::Photo(1100, 1000, 10), 236},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ours = Quantize(c.img, c.limit);
    EXPECT_LE(ours.size(), static_cast<std::size_t>(c.limit));
    EXPECT_EQ(ours, QuantizeReference(c.img, c.limit));
  }
  // Shallower trees, with the table of paths to the middle level and without it.
  const Image img = testimages::Runs(301, 257, 60000, 3);
  for (const int depth : {3, 5, 6, 7}) {
    SCOPED_TRACE(depth);
    EXPECT_EQ(Quantize(img, 200, depth), QuantizeReference(img, 200, depth));
  }
}

// Rows that become readable over time, and the blocks that differ from the block above given
// beside them: the same tree as the plain octree.
TEST(ColorQuantizer, RowsAsTheyComeWithTheirDifferentBlocksMarked) {
  struct Case {
    const char* name;
    Image img;
  };
  const Case cases[] = {
      {"repeated rows, partial blocks", testimages::Runs(301, 257, 60000, 3)},
      {"more than 64 blocks a row", testimages::Runs(1100, 90, 3000, 11)},
      {"no repeated rows", testimages::Runs(200, 60, 20000, 6, false)},
      {"one column", testimages::Runs(1, 70, 40, 12)},
      {"photograph", testimages::Photo(333, 217, 8)},
  };
  constexpr int block = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image& img = c.img;
    const int blocks = (img.Width + block - 1) / block;
    const int words = (blocks + 63) / 64;
    std::vector<std::uint64_t> marks(static_cast<std::size_t>(words * (img.Height - 1)));
    for (int y = 1; y < img.Height; ++y) {
      for (int b = 0; b < blocks; ++b) {
        const auto* row = &img.Bgr[static_cast<std::size_t>(y * img.Stride + 3 * b * block)];
        const int len = 3 * std::min(block, img.Width - b * block);
        if (!std::equal(row, row + len, row - img.Stride))
          marks[static_cast<std::size_t>((y - 1) * words + b / 64)] |= std::uint64_t{1} << (b % 64);
      }
    }
    int asked = 0;
    TColorQuantizer q(236, 8);
    q.FeedPixels(
        img.Bgr.data(), img.Width, img.Height, img.Stride,
        [&](int Rows) {
          EXPECT_GT(Rows, asked) << "asked again for rows it was given";
          asked = std::min(img.Height, Rows + 5);
          return asked;
        },
        marks.data());
    EXPECT_EQ(asked, img.Height);
    std::vector<TRGBColor> ours(256);
    ours.resize(static_cast<std::size_t>(q.ExportColors(ours)));
    EXPECT_EQ(ours, QuantizeReference(img, 236));
  }
}

TEST(ColorQuantizer, LargeAreasOfOneColourKeepTheirMean) {
  // 2 x 20 million pixels: 32-bit sums would wrap.
  TColorQuantizer q(1, 8);
  q.InsertColor(255, 255, 255, 20'000'000);
  q.InsertColor(254, 252, 250, 20'000'000);
  std::vector<TRGBColor> out(1);
  ASSERT_EQ(q.ExportColors(out), 1);
  EXPECT_EQ(out[0], (TRGBColor{254, 253, 252}));
}

TEST(ColorQuantizer, NoisyPixelsOfOneLeafKeepTheirMean) {
  // 70 million bright pixels that all differ from their neighbours, in one leaf: each row is
  // the noise shifted by a pixel, so a small buffer holds them. Sums of 32 bits would wrap,
  // even over a quarter of the pixels.
  constexpr int width = 8192, height = 8600;
  std::vector<std::uint8_t> noise(3 * static_cast<std::size_t>(width + height));
  std::mt19937 rng(12);
  for (auto& v : noise) v = static_cast<std::uint8_t>(240 + rng() % 16);
  // Pixel x of row y is noise pixel x + y, which min(k, width - 1) - max(0, k - height + 1) + 1
  // pixels k of the image share.
  std::uint64_t sums[3] = {};
  for (int k = 0; k < width + height - 1; ++k) {
    const auto times =
        static_cast<std::uint64_t>(std::min(k, width - 1) - std::max(0, k - height + 1) + 1);
    for (int c = 0; c < 3; ++c) sums[c] += times * noise[3 * static_cast<std::size_t>(k) + c];
  }
  TColorQuantizer q(1, 8);
  q.FeedPixels(noise.data(), width, height, 3);
  std::vector<TRGBColor> out(1);
  ASSERT_EQ(q.ExportColors(out), 1);
  const std::uint64_t pixels = std::uint64_t{width} * height;
  EXPECT_EQ(out[0], (TRGBColor{static_cast<std::uint8_t>(sums[2] / pixels),
                               static_cast<std::uint8_t>(sums[1] / pixels),
                               static_cast<std::uint8_t>(sums[0] / pixels)}));
}

TEST(ColorQuantizer, RefusesSettingsItCannotHonour) {
  for (const auto& [limit, depth, text] :
       {std::tuple{0, 8, sInvalidColorLimit}, std::tuple{-3, 8, sInvalidColorLimit},
        std::tuple{257, 8, sInvalidColorLimit}, std::tuple{236, 0, sInvalidTreeDepth},
        std::tuple{236, 9, sInvalidTreeDepth}}) {
    try {
      TColorQuantizer q(limit, depth);
      ADD_FAILURE() << "accepted " << limit << ", " << depth;
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), text);
    }
  }
}

TEST(ColorQuantizer, EmptyImageExportsNothing) {
  TColorQuantizer q(236, 8);
  q.FeedPixels(nullptr, 0, 5, 0);
  std::vector<TRGBColor> out(4);
  EXPECT_EQ(q.ExportColors(out), 0);
}

}  // namespace
}  // namespace snapdeck
