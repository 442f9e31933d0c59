// The import of platform graphics into the GIF model: indexed bitmaps taken over with their
// tables, true-colour bitmaps reduced, the true-colour row reader and its cache, the mask step,
// copies of frames and images, and the failures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GIFImage.h"
#include "GIFImportCache.h"
#include "GIFImportRows.h"
#include "platform/Bitmap.h"
#include "platform/Messages.h"
#include "platform/Picture.h"
#include "tests/gif/GIFTestSupport.h"
#include "tests/support/ExceptionText.h"

namespace snapdeck {
namespace {

using test::MakeIndexedBitmap;
using test::MakeRGBBitmap;
using test::TestPalette;
using ::testing::ElementsAre;

std::vector<std::uint8_t> Indices(const TBitmap& Bitmap, int Width, int Height,
                                  const std::function<int(int, int)>& Index) {
  (void)Bitmap;
  std::vector<std::uint8_t> out;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) out.push_back(static_cast<std::uint8_t>(Index(x, y)));
  return out;
}

// Indexed sources keep their table and indices, for each depth and odd widths.
struct TIndexedCase {
  TPixelFormat Format;
  int Width;
  int Colors;
};

class GIFImportIndexed : public ::testing::TestWithParam<TIndexedCase> {};

TEST_P(GIFImportIndexed, TableAndIndicesTakenOver) {
  const TIndexedCase& c = GetParam();
  const int height = 5;
  auto index = [&](int x, int y) { return (x * 5 + y * 3 + x * y) % c.Colors; };
  auto bitmap = MakeIndexedBitmap(c.Format, c.Width, height, TestPalette(c.Colors), index);
  TGIFImage image;
  image.ImportFrom(bitmap.get());
  ASSERT_EQ(image.Frames.Count(), 1);
  TGIFSubImage& frame = image.Frames[0];
  EXPECT_EQ(frame.LocalMap.EntryCount, c.Colors);
  EXPECT_EQ(frame.LocalMap.ColorAt(c.Colors - 1),
            RGB(TestPalette(c.Colors).back().peRed, TestPalette(c.Colors).back().peGreen,
                TestPalette(c.Colors).back().peBlue));
  EXPECT_EQ(frame.IndexBuffer, Indices(*bitmap, c.Width, height, index));
  EXPECT_EQ(image.LogicalWidth(), c.Width);
  EXPECT_EQ(image.LogicalHeight(), height);
  EXPECT_EQ(image.HeaderBlock->GlobalMap.EntryCount, 0);
  EXPECT_EQ(bitmap->PixelFormat(), c.Format);  // an indexed source is not switched
}

INSTANTIATE_TEST_SUITE_P(Depths, GIFImportIndexed,
                         ::testing::Values(TIndexedCase{pf8bit, 7, 16},
                                           TIndexedCase{pf8bit, 3, 256},
                                           TIndexedCase{pf4bit, 7, 16}, TIndexedCase{pf4bit, 1, 3},
                                           TIndexedCase{pf1bit, 10, 2},
                                           TIndexedCase{pf1bit, 17, 2}),
                         [](const auto& param) {
                           return "Bits" + std::to_string(BitsOfPixelFormat(param.param.Format)) +
                                  "Width" + std::to_string(param.param.Width) + "Colors" +
                                  std::to_string(param.param.Colors);
                         });

TEST(GIFImport, NibbleAndBitOrderOfPackedRows) {
  // 4 bits, odd width: the last pixel is the high half of the last byte.
  auto nibbles = MakeIndexedBitmap(pf4bit, 3, 1, TestPalette(16), [](int, int) { return 0; });
  nibbles->ScanLine(0)[0] = 0xAB;
  nibbles->ScanLine(0)[1] = 0xCD;
  TGIFImage image;
  image.ImportFrom(nibbles.get());
  EXPECT_THAT(image.Frames[0].IndexBuffer, ElementsAre(0xA, 0xB, 0xC));

  // 1 bit, 10 wide: pixels 8 and 9 are bits 7 and 6 of the second byte.
  auto bits = MakeIndexedBitmap(pf1bit, 10, 1, TestPalette(2), [](int, int) { return 0; });
  bits->ScanLine(0)[0] = 0x81;
  bits->ScanLine(0)[1] = 0x40;
  image.ImportFrom(bits.get());
  EXPECT_THAT(image.Frames[0].IndexBuffer, ElementsAre(1, 0, 0, 0, 0, 0, 0, 1, 0, 1));
}

TEST(GIFImport, BitmapsWithoutAPalette) {
  // An 8-bit bitmap stands for the fixed table of its depth, as its BMP file declares it; the
  // logical palette that 4 and 1-bit rows are read with is empty.
  const TPalette fixed = FixedColorTable(8);
  for (TPixelFormat format : {pf8bit, pf4bit, pf1bit}) {
    auto bitmap = MakeIndexedBitmap(format, 5, 2, {}, [](int x, int) { return x % 2; });
    TGIFImage image;
    image.ImportFrom(bitmap.get());
    const TGIFColorMap& map = image.Frames[0].LocalMap;
    if (format == pf8bit) {
      ASSERT_EQ(map.EntryCount, fixed.Count());
      EXPECT_EQ(map.Triplets[3], fixed[1].peRed);
      EXPECT_EQ(map.Triplets[5], fixed[1].peBlue);
    } else {
      EXPECT_EQ(map.EntryCount, 0) << BitsOfPixelFormat(format);
    }
    EXPECT_THAT(image.Frames[0].IndexBuffer, ElementsAre(0, 1, 0, 1, 0, 0, 1, 0, 1, 0));
  }
}

TEST(GIFImport, ReducedCaptureHasAFullTableAndSwitchesTheSourceTo24Bits) {
  // A device-dependent capture of a few colours.
  TBitmap capture;
  capture.SetSize(40, 30);
  for (int y = 0; y < 30; ++y) {
    auto row = capture.ScanLine(y);
    for (std::size_t i = 0; i < row.size(); ++i)
      row[i] = static_cast<std::uint8_t>(y < 15 ? 0x20 : 0xE0);
  }
  ASSERT_EQ(capture.PixelFormat(), pfDevice);
  TGIFImage image;
  image.PaletteMethod = pmOctreeSystem;
  image.ImportFrom(&capture);
  ASSERT_EQ(image.Frames.Count(), 1);
  TGIFSubImage& frame = image.Frames[0];
  EXPECT_EQ(frame.LocalMap.EntryCount, 256);
  EXPECT_EQ(image.HeaderBlock->GlobalMap.EntryCount, 0);
  EXPECT_EQ(frame.Descriptor.FrameLeft, 0);
  EXPECT_EQ(frame.Descriptor.FrameTop, 0);
  EXPECT_EQ(image.LogicalWidth(), 40);
  EXPECT_EQ(image.LogicalHeight(), 30);
  EXPECT_EQ(capture.PixelFormat(), pf24bit);
  EXPECT_EQ(capture.HandleType(), bmDIB);
  // Each pixel's entry is the source colour (few colours are kept exactly).
  const auto colors = test::ExpectedColors(frame);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      EXPECT_EQ(colors[static_cast<std::size_t>(y * 40 + x)], capture.Pixel(x, y)) << x << "," << y;
}

TEST(GIFImport, TrueColorReaderBuildsItsTableFromTheColoursMet) {
  const TColor colors[] = {RGB(1, 2, 3), RGB(200, 100, 50), RGB(1, 2, 3), RGB(9, 9, 9)};
  auto bitmap = MakeRGBBitmap(4, 2, [&](int x, int y) { return colors[(x + y) % 4]; });
  TGIFImage image;
  image.PaletteMethod = pmKeepTrueColor;
  image.ImportFrom(bitmap.get());
  TGIFSubImage& frame = image.Frames[0];
  EXPECT_EQ(frame.LocalMap.EntryCount, 3);
  EXPECT_EQ(frame.LocalMap.ColorAt(0), RGB(1, 2, 3));
  EXPECT_EQ(frame.LocalMap.ColorAt(1), RGB(200, 100, 50));
  EXPECT_EQ(frame.LocalMap.ColorAt(2), RGB(9, 9, 9));
  EXPECT_THAT(frame.IndexBuffer, ElementsAre(0, 1, 0, 2, 1, 0, 2, 0));
}

TEST(GIFImport, ColourCacheSearchesOnlyOnAMiss) {
  std::vector<std::uint32_t> searches;
  auto search = [&](std::uint32_t key) {
    searches.push_back(key);
    return static_cast<std::uint8_t>(key % 251);
  };
  TGIFColorCache8 cache;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(cache.Lookup(77, search), 77);
  EXPECT_EQ(searches.size(), 1u);

  // Eight colours in a cycle stay in the cache; nine miss at every pixel.
  TGIFColorCache8 eight;
  searches.clear();
  for (int i = 0; i < 80; ++i) eight.Lookup(static_cast<std::uint32_t>(i % 8), search);
  EXPECT_EQ(searches.size(), 8u);
  TGIFColorCache8 nine;
  searches.clear();
  for (int i = 0; i < 90; ++i)
    EXPECT_EQ(nine.Lookup(static_cast<std::uint32_t>(i % 9), search), i % 9);
  EXPECT_EQ(searches.size(), 90u);

  // Through the import, the nine colours still give nine table entries.
  const TColor cycle[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  auto bitmap = MakeRGBBitmap(90, 1, [&](int x, int) { return cycle[x % 9]; });
  TGIFImage image;
  image.PaletteMethod = pmKeepTrueColor;
  image.ImportFrom(bitmap.get());
  EXPECT_EQ(image.Frames[0].LocalMap.EntryCount, 9);
}

TEST(GIFImport, MoreThan256TrueColoursOverflow) {
  auto bitmap = MakeRGBBitmap(257, 1, [](int x, int) {
    return RGB(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x / 256), 0);
  });
  TGIFImage image;
  image.PaletteMethod = pmKeepTrueColor;
  EXPECT_THROW_TEXT(image.ImportFrom(bitmap.get()), GIFException, kSColorTableOverflow);
  EXPECT_EQ(image.Frames.Count(), 0);
  EXPECT_EQ(image.LogicalWidth(), 0);
}

TEST(GIFImport, NothingAnEmptyBitmapAndItself) {
  auto bitmap = MakeIndexedBitmap(pf8bit, 3, 3, TestPalette(4), [](int x, int) { return x; });
  TGIFImage image;
  image.ImportFrom(bitmap.get());
  const auto before = test::WriteToMemory(image);
  image.ImportFrom(&image);
  EXPECT_EQ(test::WriteToMemory(image), before);

  image.ImportFrom(nullptr);
  EXPECT_EQ(image.Frames.Count(), 0);
  EXPECT_EQ(image.LogicalWidth(), 0);

  TBitmap empty;
  image.ImportFrom(&empty);
  ASSERT_EQ(image.Frames.Count(), 1);
  EXPECT_TRUE(image.Frames[0].IsFrameEmpty());
  EXPECT_EQ(image.LogicalWidth(), 0);
  EXPECT_EQ(image.LogicalHeight(), 0);

  // A picture stands for its graphic; an empty picture for none.
  TPicture picture;
  image.ImportFrom(&picture);
  ASSERT_EQ(image.Frames.Count(), 1);
  EXPECT_TRUE(image.Frames[0].IsFrameEmpty());
}

TEST(GIFImport, Failures) {
  TGIFImage image;
  // An object a frame cannot take is reported by the image with the class names.
  TGIFImage other;
  EXPECT_THROW_TEXT(image.ImportFrom(&other.HeaderBlock->GlobalMap), EConvertError,
                    "Cannot assign a TGIFGlobalColorMap to a TGIFImage");
  EXPECT_EQ(image.Frames.Count(), 0);

  // Sizes the 16-bit fields cannot hold.
  TBitmap wide;
  wide.SetPixelFormat(pf1bit);
  wide.SetSize(65536, 1);
  EXPECT_THROW_TEXT(image.ImportFrom(&wide), GIFException, kSImageTooLarge);
  EXPECT_EQ(image.Frames.Count(), 0);

  // A reduction that gives no image.
  auto rgb =
      MakeRGBBitmap(4, 4, [](int x, int) { return RGB(static_cast<std::uint8_t>(x), 0, 0); });
  image.PaletteMethod = static_cast<TPaletteMethod>(10);
  EXPECT_THROW_TEXT(image.ImportFrom(rgb.get()), GIFException, kSReductionFailed);
  image.PaletteMethod = pmOctreeSystem;
  image.DitherKind = static_cast<TDitherKind>(7);
  EXPECT_THROW_TEXT(image.ImportFrom(rgb.get()), GIFException, kSReductionFailed);
  EXPECT_EQ(image.Frames.Count(), 0);
}

TEST(GIFImport, TransparentSourceGetsAControlBlock) {
  // Index 2 (the bottom-left pixel's colour) is transparent.
  auto bitmap = MakeIndexedBitmap(pf8bit, 4, 3, TestPalette(4),
                                  [](int x, int y) { return (x + y) % 3 == 2 ? 2 : (x % 2); });
  bitmap->SetTransparent(true);
  TGIFImage image;
  image.ImportFrom(bitmap.get());
  TGIFSubImage& frame = image.Frames[0];
  ASSERT_EQ(frame.Extensions.Count(), 1);
  ASSERT_NE(frame.ControlBlock, nullptr);
  EXPECT_TRUE(frame.IsTransparent);
  // Three used colours, sorted by use, then black for the transparent pixels.
  EXPECT_TRUE(frame.LocalMap.UsageSorted == false);  // appending black clears the flag
  EXPECT_EQ(frame.LocalMap.EntryCount, 4);
  EXPECT_EQ(frame.LocalMap.ColorAt(3), clBlack);
  EXPECT_EQ(frame.ControlBlock->ControlRecord.TransparencyIndex, 3);
  EXPECT_EQ(frame.ControlBlock->ControlRecord.ControlFlags, 0x01);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(frame.IndexBuffer[static_cast<std::size_t>(y * 4 + x)] == 3, (x + y) % 3 == 2)
          << x << "," << y;
  const auto bytes = test::WriteToMemory(image);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  EXPECT_THAT(std::vector<std::uint8_t>(bytes.begin() + 13, bytes.begin() + 22),
              ElementsAre(0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x03, 0x00, 0x2C));
}

TEST(GIFImport, MaskSmallerThanTheFrameIsRefused) {
  auto bitmap = MakeIndexedBitmap(pf8bit, 4, 3, TestPalette(4), [](int x, int) { return x; });
  TGIFImage image;
  image.ImportFrom(bitmap.get());
  auto narrow = MakeIndexedBitmap(pf8bit, 3, 3, TestPalette(2), [](int, int) { return 1; });
  auto shorter = MakeIndexedBitmap(pf8bit, 4, 2, TestPalette(2), [](int, int) { return 1; });
  EXPECT_THROW_TEXT(ApplyMask(image.Frames[0], *narrow), GIFException, kSMaskTooSmall);
  EXPECT_THROW_TEXT(ApplyMask(image.Frames[0], *shorter), GIFException, kSMaskTooSmall);
  EXPECT_EQ(image.Frames[0].LocalMap.EntryCount, 4);
  // A mask that marks nothing adds nothing.
  auto none = MakeIndexedBitmap(pf8bit, 4, 3, TestPalette(2), [](int, int) { return 0; });
  ApplyMask(image.Frames[0], *none);
  EXPECT_EQ(image.Frames[0].Extensions.Count(), 0);
  EXPECT_EQ(image.Frames[0].LocalMap.EntryCount, 4);
}

TEST(GIFImport, CopiesOfFramesAndImagesWriteTheSameBytes) {
  auto bitmap =
      MakeIndexedBitmap(pf8bit, 6, 5, TestPalette(8), [](int x, int y) { return (x * y) % 8; });
  bitmap->SetTransparent(true);
  TGIFImage image;
  image.ImportFrom(bitmap.get());
  auto comment = std::make_unique<TGIFCommentExtension>(image.Frames[0]);
  comment->Text = "made here";
  image.Frames[0].Extensions.Add(std::move(comment));
  image.HeaderBlock->ScreenDescriptor.BackgroundIndex = 3;
  image.PaletteMethod = pmGrayRamp;

  TGIFImage copy;
  std::vector<std::string> messages;
  image.OnProgress = [&](TObject&, TProgressStage, std::uint8_t, bool, const TRect&,
                         const std::string& message) { messages.push_back(message); };
  copy.ImportFrom(&image);
  EXPECT_THAT(messages, ElementsAre(kSProgressCopying, kSProgressCopying, kSProgressCopying));
  image.OnProgress = nullptr;
  EXPECT_EQ(test::WriteToMemory(copy), test::WriteToMemory(image));
  EXPECT_EQ(copy.PaletteMethod, pmGrayRamp);
  EXPECT_NE(copy.Frames[0].ControlBlock, nullptr);
  EXPECT_NE(copy.Frames[0].ControlBlock, image.Frames[0].ControlBlock);
  EXPECT_TRUE(copy.Frames[0].IsTransparent);
  EXPECT_FALSE(copy.OnProgress);  // the source's callbacks served only during the copy
}

TEST(GIFImport, ProgressEvery32Rows) {
  auto bitmap = MakeIndexedBitmap(pf8bit, 2, 100, TestPalette(2), [](int, int) { return 0; });
  TGIFImage image;
  std::vector<std::pair<int, int>> reports;
  image.OnProgress = [&](TObject& sender, TProgressStage stage, std::uint8_t percent, bool,
                         const TRect&, const std::string& message) {
    EXPECT_EQ(message, kSProgressConverting);
    EXPECT_NE(dynamic_cast<TGIFSubImage*>(&sender), nullptr);
    reports.emplace_back(stage, percent);
  };
  image.ImportFrom(bitmap.get());
  using P = std::pair<int, int>;
  EXPECT_THAT(reports, ElementsAre(P{psStarting, 0}, P{psRunning, 0}, P{psRunning, 32},
                                   P{psRunning, 64}, P{psRunning, 96}, P{psEnding, 100}));

  // A failing import still ends its progress, at 0.
  auto rgb = MakeRGBBitmap(300, 1, [](int x, int) {
    return RGB(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8), 0);
  });
  image.PaletteMethod = pmKeepTrueColor;
  reports.clear();
  EXPECT_THROW(image.ImportFrom(rgb.get()), GIFException);
  EXPECT_THAT(reports, ElementsAre(P{psStarting, 0}, P{psRunning, 0}, P{psEnding, 0}));
}

}  // namespace
}  // namespace snapdeck
