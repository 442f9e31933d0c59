// Independent decoders judge the files we write: giflib and Pillow decode every GIF written
// here, and each decoded pixel must be the colour of the index we put there. Cases: indexed
// sources of 1, 4 and 8 bits, frames that use the global table (plain and interlaced), run-length
// coded data, a transparent source, and a capture of each corpus image.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"
#include "tests/gif/GIFTestSupport.h"
#include "tests/support/Corpus.h"
#include "tests/support/TempDir.h"

namespace snapdeck {
namespace {

using test::MakeIndexedBitmap;
using test::TestPalette;

// Writes the image to a file and checks both decoders against the indices of its first frame.
void ExpectDecodersAgree(TGIFImage& Image, const std::string& Name) {
  test::TTempDir dir;
  const std::string file = dir / (Name + ".gif");
  Image.WriteGIFFile(file);
  TGIFSubImage& frame = Image.Frames[0];
  const std::vector<TColor> expected = test::ExpectedColors(frame);
  for (const auto& [decoder, decoded] : {std::pair{"giflib", test::DecodeFileWithGiflib(file)},
                                         std::pair{"Pillow", test::DecodeWithPillow(file)}}) {
    SCOPED_TRACE(decoder);
    EXPECT_EQ(decoded.Width, frame.Descriptor.FrameWidth);
    EXPECT_EQ(decoded.Height, frame.Descriptor.FrameHeight);
    ASSERT_EQ(decoded.Pixels.size(), expected.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (decoded.Pixels[i] != expected[i] && wrong++ < 5)
        ADD_FAILURE() << "pixel " << i << ": decoded " << std::hex << decoded.Pixels[i]
                      << ", wrote " << expected[i];
    }
    EXPECT_EQ(wrong, 0u);
  }
}

struct TIndexedSource {
  const char* Name;
  TPixelFormat Format;
  int Width;
  int Height;
  int Colors;
  TDataCoding Coding;
};

class GIFOracleIndexed : public ::testing::TestWithParam<TIndexedSource> {};

TEST_P(GIFOracleIndexed, DecodersGiveBackEveryPixel) {
  const TIndexedSource& c = GetParam();
  // Runs, stripes and a scattered area, so that both encoders meet long and short strings.
  auto index = [&](int x, int y) {
    if (y < c.Height / 3) return (x / 7) % c.Colors;
    if (y < 2 * c.Height / 3) return (x * 31 + y * 17 + x * y) % c.Colors;
    return ((x ^ y) / 3) % c.Colors;
  };
  auto bitmap = MakeIndexedBitmap(c.Format, c.Width, c.Height, TestPalette(c.Colors), index);
  TGIFImage image;
  image.DataCoding = c.Coding;
  image.ImportFrom(bitmap.get());
  ExpectDecodersAgree(image, c.Name);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, GIFOracleIndexed,
    ::testing::Values(TIndexedSource{"bits1", pf1bit, 61, 23, 2, dcDictionary},
                      TIndexedSource{"bits4", pf4bit, 33, 40, 16, dcDictionary},
                      TIndexedSource{"bits4_5colours", pf4bit, 9, 9, 5, dcDictionary},
                      TIndexedSource{"bits8", pf8bit, 300, 200, 256, dcDictionary},
                      TIndexedSource{"bits8_runlength", pf8bit, 300, 200, 256, dcRunLength},
                      TIndexedSource{"bits1_runlength", pf1bit, 70, 31, 2, dcRunLength}),
    [](const auto& param) { return std::string(param.param.Name); });

// Frames without a table of their own, on the global table, plain and interlaced.
class GIFOracleGlobal : public ::testing::TestWithParam<bool> {};

TEST_P(GIFOracleGlobal, FrameOnTheGlobalTable) {
  TGIFImage image;
  for (const auto& e : TestPalette(12))
    image.HeaderBlock->GlobalMap.AppendColor(RGB(e.peRed, e.peGreen, e.peBlue));
  auto frame = std::make_unique<TGIFSubImage>(&image);
  frame->SetFrameBounds(0, 0, 45, 19);
  if (GetParam()) frame->Descriptor.FrameFlags = 0x40;
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 45; ++x)
      frame->IndexRow(y)[x] = static_cast<std::uint8_t>((x / 4 + y) % 12);
  image.AppendFrame(std::move(frame));
  ExpectDecodersAgree(image, GetParam() ? "interlaced" : "plain");
  EXPECT_EQ(image.Frames[0].IsInterlaced(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Interlace, GIFOracleGlobal, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Interlaced" : "Plain"; });

TEST(GIFOracle, TransparentSource) {
  auto bitmap =
      MakeIndexedBitmap(pf8bit, 20, 10, TestPalette(6), [](int x, int y) { return (x + y) % 6; });
  bitmap->SetTransparent(true);
  TGIFImage image;
  image.ImportFrom(bitmap.get());
  ASSERT_NE(image.Frames[0].ControlBlock, nullptr);
  // The decoders give the table colour of the transparent index (black).
  ExpectDecodersAgree(image, "transparent");
}

TEST(GIFOracle, CaptureOfEachCorpusImage) {
  const auto corpus = test::CorpusImages();
  if (corpus.empty()) GTEST_SKIP() << test::kNoCorpus;
  for (const auto& png : corpus) {
    const std::string name = png.stem().string();
    SCOPED_TRACE(name);
    const std::unique_ptr<TBitmap> loaded = test::LoadCorpusCapture(png);
    ASSERT_NE(loaded, nullptr);
    TBitmap& capture = *loaded;
    TGIFImage image;
    image.PaletteMethod = pmOctreeSystem;
    image.ImportFrom(&capture);
    EXPECT_EQ(image.Frames[0].LocalMap.EntryCount, 256);
    ExpectDecodersAgree(image, name);
  }
}

}  // namespace
}  // namespace snapdeck
