// The pixel mappings: scan order of the plain engine, and each error-diffusion kernel checked
// by spreading the error of one pixel over an otherwise error-free image, on a row scanned left
// to right and on one scanned right to left.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Ditherer.h"

namespace snapdeck {
namespace {

// Answers every colour with itself (no error) except for one call, which it answers with
// black or white; records what it was asked.
class RecordingLookup : public TColorLookup {
 public:
  RecordingLookup(int seedCall, std::uint8_t seedAnswer)
      : seedCall_(seedCall), seedAnswer_(seedAnswer) {
    Count = 256;
  }
  std::uint8_t MapColor(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t& R2,
                        std::uint8_t& G2, std::uint8_t& B2) override {
    asked.push_back({R, G, B});
    const bool seed = static_cast<int>(asked.size()) - 1 == seedCall_;
    R2 = seed ? seedAnswer_ : R;
    G2 = seed ? seedAnswer_ : G;
    B2 = seed ? seedAnswer_ : B;
    return static_cast<std::uint8_t>(asked.size() - 1);
  }
  std::vector<TRGBColor> asked;

 private:
  int seedCall_;
  std::uint8_t seedAnswer_;
};

// Runs a ditherer over a grey image and returns, per pixel, the grey value the lookup was
// asked for, and the call number of each pixel.
struct DitherResult {
  std::vector<int> grey;
  std::vector<int> order;
};
DitherResult Dither(TDitherKind kind, int width, int height, std::uint8_t value, int seedX,
                    int seedY, std::uint8_t seedAnswer, std::uint8_t seedValue) {
  // The seed is the pixel the lookup sees at call number seedY * width + (its column in scan
  // order).
  const int seedCall = seedY * width + (seedY % 2 == 0 ? seedX : width - 1 - seedX);
  RecordingLookup lookup(seedCall, seedAnswer);
  auto ditherer = MakeDitherer(kind, width, lookup);
  std::vector<std::uint8_t> src(static_cast<std::size_t>(3 * width * height), value);
  std::fill_n(&src[static_cast<std::size_t>(3 * (seedY * width + seedX))], 3, seedValue);
  std::vector<std::uint8_t> dst(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    ditherer->DitherRow(&src[static_cast<std::size_t>(3 * y * width)],
                        &dst[static_cast<std::size_t>(y * width)], nullptr, nullptr);
    ditherer->StartNextLine();
  }
  DitherResult run;
  for (std::size_t i = 0; i < dst.size(); ++i) {
    const TRGBColor c = lookup.asked.at(dst[i]);
    EXPECT_EQ(c.R, c.G);
    EXPECT_EQ(c.R, c.B);
    run.grey.push_back(c.R);
    run.order.push_back(dst[i]);
  }
  return run;
}

struct Kernel {
  TDitherKind kind;
  int divisor;
  // The published kernel, 7 columns centred on the current pixel X; '.' is 0.
  std::vector<std::string> rows;
};

// clang-format off
const Kernel Kernels[] = {
    {dkDiffuseFloyd, 16, {".  .  .  X  7  .  .",
                          ".  .  3  5  1  .  ."}},
    {dkDiffuseStucki, 42, {".  .  .  X  8  4  .",
                           ".  2  4  8  4  2  .",
                           ".  1  2  4  2  1  ."}},
    {dkDiffuseSierra, 32, {".  .  .  X  5  3  .",
                           ".  2  4  5  4  2  .",
                           ".  .  2  3  2  .  ."}},
    {dkDiffuseJarvis, 48, {".  .  .  X  7  5  .",
                           ".  3  5  7  5  3  .",
                           ".  1  3  5  3  1  ."}},
    {dkDiffuseStevenson, 200, {".  .  .  X  .  32 .",
                               "12 .  26 .  30 .  16",
                               ".  12 .  26 .  12 .",
                               "5  .  12 .  12 .  5"}},
    {dkDiffuseBurkes, 32, {".  .  .  X  8  4  .",
                           ".  2  4  8  4  2  ."}},
};
// clang-format on

int Weight(const Kernel& k, int row, int dx) {
  if (row >= static_cast<int>(k.rows.size())) return 0;
  std::istringstream in(k.rows[static_cast<std::size_t>(row)]);
  std::string cell;
  for (int col = -3; in >> cell; ++col) {
    if (col == dx) return cell == "." || cell == "X" ? 0 : std::stoi(cell);
  }
  return 0;
}

TEST(ErrorDiffusion, SpreadsOnePixelsErrorWithItsKernel) {
  constexpr int W = 9, H = 6, X = 4, Base = 128;
  for (const Kernel& k : Kernels) {
    int total = 0;
    for (int row = 0; row < 4; ++row)
      for (int dx = -3; dx <= 3; ++dx) total += Weight(k, row, dx);
    ASSERT_EQ(total, k.divisor) << "kind " << int{k.kind};
    for (const int seedY : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "kind " << int{k.kind} << ", seed in row " << seedY);
      // The seed pixel of 100 is answered with black: an error of +100 per channel.
      const DitherResult run = Dither(k.kind, W, H, Base, X, seedY, 0, 100);
      const int dir = seedY % 2 == 0 ? 1 : -1;
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
          if (y == seedY && x == X) continue;
          const int row = y - seedY;
          const int dx = (x - X) * dir;
          const int w = row < 0 || (row == 0 && dx < 0) ? 0 : Weight(k, row, dx);
          const int expected = Base + (100 * w + k.divisor / 2) / k.divisor;
          EXPECT_EQ(run.grey[static_cast<std::size_t>(y * W + x)], expected)
              << "at " << x << "," << y;
        }
      }
    }
  }
}

TEST(ErrorDiffusion, RoundsNegativeErrorsTowardZeroAndClamps) {
  // 100 answered with white: -155. Floyd-Steinberg gives the next pixel (-1085 + 8) / 16 =
  // -67 (not -68), and the pixel below (-775 + 8) / 16 = -47; a dark base clamps at 0.
  const DitherResult run = Dither(dkDiffuseFloyd, 3, 2, 128, 0, 0, 255, 100);
  EXPECT_EQ(run.grey[1], 61);
  EXPECT_EQ(run.grey[3], 81);
  const DitherResult dark = Dither(dkDiffuseFloyd, 3, 2, 20, 0, 0, 255, 100);
  EXPECT_EQ(dark.grey[1], 0);
}

TEST(DitherEngine, AlternatesRowDirection) {
  for (const TDitherKind kind : {dkPlainNearest, dkDiffuseFloyd, dkDiffuseStevenson}) {
    for (const int width : {1, 4}) {
      SCOPED_TRACE(::testing::Message() << "kind " << int{kind} << ", width " << width);
      RecordingLookup lookup(-1, 0);
      auto ditherer = MakeDitherer(kind, width, lookup);
      // Every pixel a colour of its own, so the plain engine cannot skip a lookup.
      std::vector<std::uint8_t> src(static_cast<std::size_t>(3 * width * 3));
      for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i);
      std::vector<std::uint8_t> dst(static_cast<std::size_t>(width * 3));
      for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(ditherer->GetNextX(), y % 2 == 0 ? 0 : width - 1);
        ditherer->DitherRow(&src[static_cast<std::size_t>(3 * y * width)],
                            &dst[static_cast<std::size_t>(y * width)], nullptr, nullptr);
        ditherer->StartNextLine();
      }
      std::vector<std::uint8_t> expected;
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < width; ++x) {
          expected.push_back(
              static_cast<std::uint8_t>(y * width + (y % 2 == 0 ? x : width - 1 - x)));
        }
      }
      EXPECT_EQ(dst, expected);
    }
  }
  RecordingLookup lookup(-1, 0);
  EXPECT_EQ(MakeDitherer(static_cast<TDitherKind>(7), 4, lookup), nullptr);
}

}  // namespace
}  // namespace snapdeck
