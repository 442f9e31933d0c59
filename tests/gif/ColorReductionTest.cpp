// The conversion to 8 bits per pixel on platform bitmaps: the save path's palette and pixels
// against the plain octree and mapping, the colour table of every method, the early stops and
// the failures, and the result read back by an independent BMP decoder.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ColorQuantizer.h"
#include "ColorReduction.h"
#include "DIB.h"
#include "ReductionTexts.h"
#include "platform/Exception.h"
#include "platform/Messages.h"
#include "tests/gif/ReferenceReduction.h"
#include "tests/gif/TestImages.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/TempDir.h"

namespace snapdeck {
namespace {

using testimages::Image;

std::unique_ptr<TBitmap> ToBitmap(const Image& img, TPixelFormat format = pf24bit) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(pf24bit);
  bmp->SetSize(img.Width, img.Height);
  for (int y = 0; y < img.Height; ++y) {
    std::copy_n(&img.Bgr[static_cast<std::size_t>(y * img.Stride)], 3 * img.Width,
                bmp->ScanLine(y).data());
  }
  bmp->SetPixelFormat(format);
  return bmp;
}

std::vector<std::uint8_t> Indices(const TBitmap& bmp) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < bmp.Height(); ++y) {
    const auto row = bmp.ScanLine(y);
    out.insert(out.end(), row.begin(), row.begin() + bmp.Width());
  }
  return out;
}

// The save path's palette as the plain octree gives it: static colours around the exported ones.
std::vector<reference::Rgb> ReferenceSystemPalette(const Image& img) {
  reference::Octree octree(236, 8);
  octree.Feed(img.Bgr.data(), img.Width, img.Height, img.Stride);
  const auto colors = octree.Export();
  std::vector<reference::Rgb> palette(256, {0, 0, 0});
  const TPalette& statics = DefaultPalette();
  for (int i = 0; i < 10; ++i) {
    palette[static_cast<std::size_t>(i)] = {statics[i].peRed, statics[i].peGreen,
                                            statics[i].peBlue};
    palette[static_cast<std::size_t>(246 + i)] = {statics[10 + i].peRed, statics[10 + i].peGreen,
                                                  statics[10 + i].peBlue};
  }
  std::copy(colors.begin(), colors.end(), palette.begin() + 10);
  return palette;
}

void ExpectPalette(const TPalette& actual, const std::vector<reference::Rgb>& expected) {
  ASSERT_EQ(actual.Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < actual.Count(); ++i) {
    const auto& e = expected[static_cast<std::size_t>(i)];
    EXPECT_EQ((TRGBColor{actual[i].peRed, actual[i].peGreen, actual[i].peBlue}),
              (TRGBColor{static_cast<std::uint8_t>(e.R), static_cast<std::uint8_t>(e.G),
                         static_cast<std::uint8_t>(e.B)}))
        << "entry " << i;
  }
}

TEST(ConvertToPaletted, SavePathMatchesThePlainOctreeAndMapping) {
  struct Case {
    const char* name;
    Image img;
  };
  const Case cases[] = {{"few colours", testimages::Runs(61, 37, 150, 21)},
                        {"many colours", testimages::Runs(257, 129, 40000, 22)},
                        {"gradient", testimages::Gradient(300, 170)},
                        {"one column", testimages::Gradient(1, 50)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A capture is device-dependent; the screen device of the tests has 32 bits per pixel.
    auto source = ToBitmap(c.img, pfDevice);
    auto result = ConvertToPaletted(*source, pmOctreeSystem, dkPlainNearest, 8, nullptr);
    EXPECT_EQ(source->PixelFormat(), pf24bit);
    ASSERT_EQ(result->PixelFormat(), pf8bit);
    ASSERT_EQ(result->Width(), c.img.Width);
    ASSERT_EQ(result->Height(), c.img.Height);
    const auto palette = ReferenceSystemPalette(c.img);
    ExpectPalette(result->Palette(), palette);
    EXPECT_EQ(Indices(*result), reference::MapNearest(palette, c.img.Bgr.data(), c.img.Width,
                                                      c.img.Height, c.img.Stride));
  }
}

TEST(ConvertToPaletted, StaticColourCellsWinOverNearerOctreeColours) {
  // (130, 2, 3) is itself in the palette (entry 10), but it shares the cell of entry 1,
  // (128, 0, 0), which seeded that cell first.
  Image img(4, 2);
  for (int x = 0; x < 4; ++x) {
    img.Set(x, 0, 130, 2, 3);
    img.Set(x, 1, 40, 200, 90);
  }
  auto source = ToBitmap(img);
  auto result = ConvertToPaletted(*source, pmOctreeSystem, dkPlainNearest, 8, nullptr);
  const TPalette palette = result->Palette();
  EXPECT_EQ(palette[10], (TPaletteEntry{40, 200, 90, 0}));
  EXPECT_EQ(palette[11], (TPaletteEntry{130, 2, 3, 0}));
  EXPECT_EQ(palette[12], (TPaletteEntry{0, 0, 0, 0}));  // Unused entries are black.
  EXPECT_EQ(Indices(*result), (std::vector<std::uint8_t>{1, 1, 1, 1, 10, 10, 10, 10}));
}

TEST(ConvertToPaletted, EveryMethodGivesA256EntryTablePaddedWithBlack) {
  const Image img = testimages::Gradient(40, 30);
  const TPalette given(
      std::vector<TPaletteEntry>{{10, 20, 30, 0}, {200, 100, 0, 0}, {255, 255, 255, 0}});
  struct Case {
    TPaletteMethod method;
    int bits;
    int own;  // Entries of the method's own palette.
  };
  const Case cases[] = {{pmSystem20, 8, 20},  {pmHalftone, 8, 256},     {pmFourGrays, 8, 4},
                        {pmBlackWhite, 8, 2}, {pmGrayRamp, 8, 256},     {pmWebCube, 8, 216},
                        {pmOctree, 3, 8},     {pmOctreeSystem, 8, 256}, {pmGivenPalette, 8, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "method " << int{c.method});
    auto source = ToBitmap(img);
    auto result = ConvertToPaletted(*source, c.method, dkPlainNearest, c.bits, &given);
    ASSERT_EQ(result->PixelFormat(), pf8bit);
    const TPalette palette = result->Palette();
    ASSERT_EQ(palette.Count(), 256);
    for (int i = c.own; i < 256; ++i) EXPECT_EQ(palette[i], TPaletteEntry{}) << "entry " << i;
    const auto indices = Indices(*result);
    EXPECT_LT(*std::max_element(indices.begin(), indices.end()), c.own);
  }
}

TEST(ConvertToPaletted, FixedPalettesHoldTheirColours) {
  EXPECT_EQ(MakeFourGraysPalette().Entries(),
            (std::vector<TPaletteEntry>{
                {0, 0, 0, 4}, {128, 128, 128, 4}, {192, 192, 192, 4}, {255, 255, 255, 4}}));
  EXPECT_EQ(MakeBlackWhitePalette().Entries(),
            (std::vector<TPaletteEntry>{{0, 0, 0, 4}, {255, 255, 255, 4}}));
  EXPECT_EQ(MakeGrayRampPalette()[77], (TPaletteEntry{77, 77, 77, 4}));
  const TPalette cube = MakeWebCubePalette();
  EXPECT_EQ(cube[36 * 1 + 6 * 4 + 5], (TPaletteEntry{51, 204, 255, 0}));
  FakeScreenDevice screen;
  EXPECT_EQ(MakeHalftonePalette(&screen), CreateHalftonePalette());
  try {
    MakeHalftonePalette(nullptr);
    ADD_FAILURE() << "no failure without a screen";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), kOutOfResources);
  }
}

TEST(ConvertToPaletted, KeepTrueColorCopiesAndLeavesTheSource) {
  const Image img = testimages::Gradient(9, 4);
  auto source = ToBitmap(img, pf32bit);
  auto result = ConvertToPaletted(*source, pmKeepTrueColor, dkPlainNearest, 8, nullptr);
  EXPECT_EQ(source->PixelFormat(), pf32bit);
  EXPECT_EQ(result->PixelFormat(), pf24bit);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 9; ++x) EXPECT_EQ(result->Pixel(x, y), source->Pixel(x, y));
  }
}

TEST(ConvertToPaletted, StopsEarlyWithAnEmptyResult) {
  const Image img = testimages::Gradient(8, 8);
  struct Case {
    const char* name;
    TPaletteMethod method;
    TDitherKind dither;
  };
  const Case cases[] = {{"method 10", static_cast<TPaletteMethod>(10), dkPlainNearest},
                        {"dither kind 7", pmOctreeSystem, static_cast<TDitherKind>(7)},
                        {"no given palette", pmGivenPalette, dkPlainNearest}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = ToBitmap(img, pf32bit);
    auto result = ConvertToPaletted(*source, c.method, c.dither, 8, nullptr);
    EXPECT_TRUE(result->Empty());
    EXPECT_EQ(source->PixelFormat(), pf24bit);
  }
}

TEST(ConvertToPaletted, RefusesEmptySourcesAndBadPaletteBits) {
  for (int m = pmSystem20; m <= pmGivenPalette; ++m) {
    SCOPED_TRACE(::testing::Message() << "method " << m);
    for (const auto& [w, h] : {std::pair{0, 5}, std::pair{5, 0}}) {
      TBitmap source;
      source.SetPixelFormat(pf24bit);
      source.SetSize(w, h);
      try {
        ConvertToPaletted(source, static_cast<TPaletteMethod>(m), dkPlainNearest, 8, nullptr);
        ADD_FAILURE() << w << " x " << h << " accepted";
      } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), sInvalidImageDimensions);
      }
    }
  }
  for (const int bits : {0, 9, -1}) {
    auto source = ToBitmap(testimages::Gradient(4, 4), pf32bit);
    try {
      ConvertToPaletted(*source, pmOctree, dkPlainNearest, bits, nullptr);
      ADD_FAILURE() << bits << " bits accepted";
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), sInvalidPaletteBits);
    }
    EXPECT_EQ(source->PixelFormat(), pf32bit);
  }
}

TEST(ConvertToPaletted, DitheredResultsUseThePalette) {
  const Image img = testimages::Gradient(64, 16);
  for (int kind = dkDiffuseFloyd; kind <= dkDiffuseBurkes; ++kind) {
    SCOPED_TRACE(kind);
    auto source = ToBitmap(img);
    auto result =
        ConvertToPaletted(*source, pmBlackWhite, static_cast<TDitherKind>(kind), 8, nullptr);
    const auto indices = Indices(*result);
    // Error diffusion of a mid-grey field mixes both entries.
    EXPECT_EQ(std::count(indices.begin(), indices.end(), 0) +
                  std::count(indices.begin(), indices.end(), 1),
              static_cast<long>(indices.size()));
    EXPECT_GT(std::count(indices.begin(), indices.end(), 1), 64);
    EXPECT_GT(std::count(indices.begin(), indices.end(), 0), 64);
  }
}

TEST(DIBWriter, RefusesBadFormatsSizesAndRows) {
  TBitmap target;
  const TPalette palette = MakeBlackWhitePalette();
  EXPECT_THROW_TEXT(TDIBWriter w(target, palette, 4, 4, 4), Exception, sUnsupportedPixelFormat);
  EXPECT_THROW_TEXT(TDIBWriter w(target, palette, 4, 4, 32), Exception, sUnsupportedPixelFormat);
  EXPECT_THROW_TEXT(TDIBWriter w(target, palette, 0, 4, 8), Exception, sInvalidImageDimensions);
  EXPECT_THROW_TEXT(TDIBWriter w(target, palette, 4, 0, 8), Exception, sInvalidImageDimensions);
  // Pixels beyond the machine's memory are refused before anything is allocated.
  TDIBWriter huge(target, palette, 2'000'000, 2'000'000, 8);
  try {
    huge.RowBits(0);
    ADD_FAILURE() << "no failure for 4 TB of pixels";
  } catch (const EOutOfMemory& e) {
    EXPECT_STREQ(e.what(), sDIBOutOfMemory);
  }
  TDIBWriter writer(target, palette, 3, 2, 8);
  EXPECT_THROW(writer.RowBits(2), EInvalidGraphicOperation);
  EXPECT_THROW_TEXT(writer.RowBits(-1), Exception, sScanLineOutOfRange);
  writer.RowBits(0)[2] = 1;
  writer.CommitToBitmap();
  EXPECT_THROW_TEXT(writer.RowBits(0), Exception, sImageHasNoDIB);
  EXPECT_EQ(Indices(target), (std::vector<std::uint8_t>{0, 0, 1, 0, 0, 0}));
}

TEST(DIBWriter, TwentyFourBitRowsGoToTheTarget) {
  TBitmap target;
  {
    TDIBWriter writer(target, TPalette(), 2, 2, 24);
    std::uint8_t* row = writer.RowBits(1);
    row[3] = 30;  // Blue of pixel (1, 1).
    row[4] = 20;
    row[5] = 10;
  }
  EXPECT_EQ(target.PixelFormat(), pf24bit);
  EXPECT_EQ(target.Pixel(1, 1), RGB(10, 20, 30));
  EXPECT_EQ(target.Pixel(0, 0), RGB(0, 0, 0));
}

// Pillow reads the saved result: the same table and the same index for every pixel.
TEST(ConvertToPaletted, ResultReadsBackInAnIndependentDecoder) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  const Image img = testimages::Runs(37, 23, 500, 31);
  auto source = ToBitmap(img);
  auto result = ConvertToPaletted(*source, pmOctreeSystem, dkPlainNearest, 8, nullptr);
  const test::TTempDir dir;
  const std::string path = dir / "reduction.bmp";
  result->SaveToFile(path);
  const std::string command =
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
      "print(im.mode, im.size[0], im.size[1]); print(bytes(im.getpalette()[:768]).hex()); "
      "print(im.tobytes().hex())\" " +
      path;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  const int status = ::pclose(pipe);
  if (status != 0 && out.find("P ") == std::string::npos) GTEST_SKIP() << "Pillow is not installed";
  auto hex = [](const auto& bytes) {
    std::string s;
    char two[3];
    for (const auto b : bytes) {
      std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>(b));
      s += two;
    }
    return s;
  };
  std::vector<std::uint8_t> table;
  const TPalette palette = result->Palette();
  for (const TPaletteEntry& e : palette.Entries()) {
    table.insert(table.end(), {e.peRed, e.peGreen, e.peBlue});
  }
  EXPECT_EQ(out, "P 37 23\n" + hex(table) + "\n" + hex(Indices(*result)) + "\n");
}

}  // namespace
}  // namespace snapdeck
