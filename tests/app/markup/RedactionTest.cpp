// The redaction fill: it leaves every pixel outside the box alone, takes its colours from
// around the box, and whatever the box hid, two captures that differ only inside it save to
// the same bytes in every file type.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "app/markup/Redaction.h"
#include "platform/Bitmap.h"
#include "platform/Picture.h"
#include "save/SaveTypes.h"
#include "tests/support/Corpus.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"
#include "tools/ConvertInput.h"

namespace snapdeck {
namespace {

PixelRows32 RowsOf(TBitmap& Bitmap) {
  return {Bitmap.ScanLine(0).data(), Bitmap.Width(), Bitmap.Height(), Bitmap.RowStride()};
}

// A 32-bit capture whose pixel (x, y) is Colour(x, y) (0x00RRGGBB).
template <typename F>
std::unique_ptr<TBitmap> Capture(int Width, int Height, F Colour) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf32bit);
  bitmap->SetSize(Width, Height);
  for (int y = 0; y < Height; ++y) {
    auto row = bitmap->ScanLine(y);
    for (int x = 0; x < Width; ++x) {
      const std::uint32_t c = Colour(x, y);
      row[std::size_t(x) * 4] = std::uint8_t(c);
      row[std::size_t(x) * 4 + 1] = std::uint8_t(c >> 8);
      row[std::size_t(x) * 4 + 2] = std::uint8_t(c >> 16);
    }
  }
  return bitmap;
}

void Scramble(TBitmap& Bitmap, const TRect& Box, unsigned Seed) {
  std::mt19937 random(Seed);
  for (int y = Box.Top; y < Box.Bottom; ++y) {
    auto row = Bitmap.ScanLine(y);
    for (int x = Box.Left; x < Box.Right; ++x) {
      for (int c = 0; c < 4; ++c) row[std::size_t(x) * 4 + std::size_t(c)] = std::uint8_t(random());
    }
  }
}

bool InBox(const TRect& Box, int X, int Y) {
  return X >= Box.Left && X < Box.Right && Y >= Box.Top && Y < Box.Bottom;
}

TEST(Redaction, ChangesOnlyTheBoxAndTakesTheColoursAround) {
  const TRect box{20, 10, 60, 30};
  for (const RedactionKind kind : {rkBlur, rkPixelate}) {
    SCOPED_TRACE(kind == rkBlur ? "blur" : "pixelate");
    // Plain blue around the box, text-like stripes inside it.
    const auto colour = [&box](int x, int y) -> std::uint32_t {
      return InBox(box, x, y) ? (x % 3 == 0 ? 0x000000 : 0xFFFFFF) : 0x2040C0;
    };
    auto bitmap = Capture(80, 40, colour);
    Redact(RowsOf(*bitmap), box, kind, 8, 0);
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 80; ++x) {
        const TColor pixel = bitmap->Pixel(x, y);
        if (!InBox(box, x, y)) {
          ASSERT_EQ(pixel, 0xC04020U) << x << ',' << y;  // TColor is 0x00BBGGRR
          continue;
        }
        // Inside: the surrounding blue, up to the pixelation's shading of a few levels.
        const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel >> 16);
        ASSERT_NEAR(r, 0x20, 10) << x << ',' << y;
        ASSERT_NEAR(g, 0x40, 10) << x << ',' << y;
        ASSERT_NEAR(b, 0xC0, 10) << x << ',' << y;
      }
    }
  }
}

TEST(Redaction, RunsFromOneSideToTheOther) {
  // Red to the left of the box, green to its right, nothing above or below: the fill goes
  // from red to green across the box.
  auto bitmap = Capture(30, 4, [](int x, int) -> std::uint32_t {
    return x < 5 ? 0xFF0000 : x >= 25 ? 0x00FF00 : 0x0000FF;
  });
  Redact(RowsOf(*bitmap), {5, 0, 25, 4}, rkBlur, 1, 0);
  int lastRed = 256;
  for (int x = 5; x < 25; ++x) {
    const TColor pixel = bitmap->Pixel(x, 2);
    EXPECT_EQ(pixel >> 16, 0U) << x;  // no blue from inside
    const int red = int(pixel & 0xFF);
    EXPECT_LE(red, lastRed) << x;
    lastRed = red;
  }
  EXPECT_GT(bitmap->Pixel(5, 2) & 0xFF, 200U);
  EXPECT_GT((bitmap->Pixel(24, 2) >> 8) & 0xFF, 200U);
}

TEST(Redaction, ABoxOverTheWholeImageIsPlainGrey) {
  auto bitmap = Capture(7, 5, [](int x, int y) -> std::uint32_t { return x * 40 + y; });
  Redact(RowsOf(*bitmap), {-3, -3, 50, 50}, rkPixelate, 2, 0);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      const TColor pixel = bitmap->Pixel(x, y);
      EXPECT_NEAR(int(pixel & 0xFF), 128, 10);
      EXPECT_EQ(pixel & 0xFF, (pixel >> 8) & 0xFF);
    }
  }
}

// A corpus image as a capture of a 32-bit screen, through Pillow's PPM.
std::unique_ptr<TBitmap> CorpusCapture(const std::filesystem::path& Png) {
  std::vector<std::uint8_t> ppm;
  const int status = test::RunCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; "
      "Image.open(sys.argv[1]).convert('RGB').save(sys.stdout.buffer, 'PPM')\" '" +
          Png.string() + "'",
      &ppm);
  if (status != 0) return nullptr;
  return ReadCapture(ppm, 32);
}

TEST(Redaction, HidesWhatTheBoxHeldInEveryFileType) {
  const auto corpus = test::CorpusImages();
  if (corpus.empty()) GTEST_SKIP() << test::kNoCorpus;
  test::TTempDir dir;
  int images = 0;
  for (const auto& png : corpus) {
    SCOPED_TRACE(png.filename().string());
    auto original = CorpusCapture(png);
    ASSERT_NE(original, nullptr);
    // Its top-left part is plenty, and keeps the sixty-four saves quick.
    original->SetSize(std::min(original->Width(), 960), std::min(original->Height(), 540));
    const int w = original->Width();
    const int h = original->Height();
    // One box within the picture or one across its left and top edges, blurred or pixelated:
    // the images take the four turns in order.
    const TRect boxes[] = {{w / 3, h / 4, w / 3 + 301, h / 4 + 77}, {-10, -10, 250, 40}};
    {
      {
        const TRect box = boxes[images % 2];
        const RedactionKind kind = images / 2 % 2 == 0 ? rkBlur : rkPixelate;
        TBitmap changed;
        changed.ImportFrom(original.get());
        const TRect inside{std::max(box.Left, 0), std::max(box.Top, 0), box.Right, box.Bottom};
        Scramble(changed, inside, unsigned(w + kind));
        TBitmap same;
        same.ImportFrom(original.get());
        Redact(RowsOf(same), box, kind, 12, 0);
        Redact(RowsOf(changed), box, kind, 12, 0);
        for (const TSaveTypeInfo& type : kSaveTypes) {
          TPicture a, b;
          a.SetGraphic(std::make_unique<TBitmap>());
          a.Bitmap().ImportFrom(&same);
          b.SetGraphic(std::make_unique<TBitmap>());
          b.Bitmap().ImportFrom(&changed);
          const std::string fileA = dir / ("a." + std::string(type.Ext));
          const std::string fileB = dir / ("b." + std::string(type.Ext));
          WritePicture(type.Type, a, fileA);
          WritePicture(type.Type, b, fileB);
          const auto bytesA = test::ReadFileBytes(fileA);
          ASSERT_FALSE(bytesA.empty());
          ASSERT_TRUE(bytesA == test::ReadFileBytes(fileB))
              << type.Label << (kind == rkBlur ? " blur" : " pixelate") << " box " << box.Left
              << ',' << box.Top;
        }
      }
    }
    ++images;
  }
}

}  // namespace
}  // namespace snapdeck
