// The bytes of the GIF writer: header, logical screen descriptor, colour tables with their
// padding, image descriptors, extension blocks and trailer; the version chosen from the frames;
// strict writes; progress; and the file written safely.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "GIFImage.h"
#include "platform/Exception.h"
#include "platform/Messages.h"
#include "tests/gif/GIFTestSupport.h"
#include "tests/support/ShortStream.h"
#include "tests/support/TempDir.h"

namespace snapdeck {
namespace {

using test::MakeIndexedBitmap;
using test::TestPalette;
using test::WriteToMemory;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& Bytes, std::size_t From,
                                std::size_t Count) {
  return {Bytes.begin() + static_cast<std::ptrdiff_t>(From),
          Bytes.begin() + static_cast<std::ptrdiff_t>(From + Count)};
}

std::vector<std::uint8_t> TableBytes(const std::vector<TPaletteEntry>& Entries, int Padded) {
  std::vector<std::uint8_t> bytes;
  for (const auto& e : Entries) bytes.insert(bytes.end(), {e.peRed, e.peGreen, e.peBlue});
  bytes.resize(static_cast<std::size_t>(Padded) * 3, 0);
  return bytes;
}

// An image imported from an indexed bitmap whose pixel (x, y) is (x + 3y) mod Colors.
std::unique_ptr<TGIFImage> IndexedImage(TPixelFormat Format, int Width, int Height, int Colors) {
  auto bitmap = MakeIndexedBitmap(Format, Width, Height, TestPalette(Colors),
                                  [&](int x, int y) { return (x + 3 * y) % Colors; });
  auto image = std::make_unique<TGIFImage>();
  image->ImportFrom(bitmap.get());
  return image;
}

TEST(GIFWriter, ImageWithOneEmptyFrameIsFourteenBytes) {
  TBitmap empty;
  TGIFImage image;
  image.ImportFrom(&empty);
  ASSERT_EQ(image.Frames.Count(), 1);
  EXPECT_THAT(WriteToMemory(image), ElementsAre(0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x00, 0x00,
                                                0x00, 0x00, 0x77, 0x00, 0x00, 0x3B));
}

TEST(GIFWriter, CaptureLayoutWithFullLocalTable) {
  auto image = IndexedImage(pf8bit, 1024, 768, 256);
  const auto bytes = WriteToMemory(*image);
  EXPECT_THAT(Slice(bytes, 0, 23),
              ElementsAre(0x47, 0x49, 0x46, 0x38, 0x37, 0x61,        // "GIF87a"
                          0x00, 0x04, 0x00, 0x03, 0x77, 0x00, 0x00,  // screen
                          0x2C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x03, 0x87));
  EXPECT_EQ(Slice(bytes, 23, 768), TableBytes(TestPalette(256), 256));
  EXPECT_EQ(bytes[791], 0x08);
  EXPECT_EQ(bytes.back(), 0x3B);
  EXPECT_EQ(bytes[bytes.size() - 2], 0x00);  // block terminator of the image data
}

// Screen flags, frame flags and the local table for tables of each size class.
struct TFlagCase {
  TPixelFormat Format;
  int Colors;
  std::uint8_t ScreenFlags;
  std::uint8_t FrameFlags;
  int PaddedEntries;
  std::uint8_t MinCodeSize;
};

class GIFWriterFlags : public ::testing::TestWithParam<TFlagCase> {};

TEST_P(GIFWriterFlags, FlagsTableAndCodeSize) {
  const TFlagCase& c = GetParam();
  auto image = IndexedImage(c.Format, 10, 3, c.Colors);
  const auto bytes = WriteToMemory(*image);
  EXPECT_EQ(bytes[10], c.ScreenFlags);
  EXPECT_EQ(bytes[22], c.FrameFlags);
  const std::size_t tableBytes = static_cast<std::size_t>(c.PaddedEntries) * 3;
  EXPECT_EQ(Slice(bytes, 23, tableBytes), TableBytes(TestPalette(c.Colors), c.PaddedEntries));
  EXPECT_EQ(bytes[23 + tableBytes], c.MinCodeSize);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, GIFWriterFlags,
    ::testing::Values(TFlagCase{pf8bit, 16, 0x33, 0x83, 16, 4},  // 48-byte table
                      TFlagCase{pf1bit, 2, 0x00, 0x80, 2, 2},    // 6-byte table, code size 2
                      TFlagCase{pf8bit, 5, 0x22, 0x82, 8, 3},    // 5 entries padded to 8
                      TFlagCase{pf4bit, 16, 0x33, 0x83, 16, 4},
                      TFlagCase{pf8bit, 129, 0x77, 0x87, 256, 8}),
    [](const auto& param) {
      return "Bits" + std::to_string(BitsOfPixelFormat(param.param.Format)) + "Colors" +
             std::to_string(param.param.Colors);
    });

TEST(GIFWriter, SortedLocalTableNeeds89a) {
  auto image = IndexedImage(pf8bit, 4, 4, 256);
  image->Frames[0].LocalMap.UsageSorted = true;
  const auto bytes = WriteToMemory(*image);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  EXPECT_EQ(bytes[22], 0x87 | 0x20);
}

TEST(GIFWriter, GraphicControlExtensionComesBeforeTheDescriptor) {
  auto image = IndexedImage(pf8bit, 4, 4, 16);
  TGIFSubImage& frame = image->Frames[0];
  auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
  control->MarkTransparent(true);
  control->SetTransparencyIndex(9);
  frame.Extensions.Add(std::move(control));
  const auto bytes = WriteToMemory(*image);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  EXPECT_THAT(Slice(bytes, 13, 9),
              ElementsAre(0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x09, 0x00, 0x2C));
}

TEST(GIFWriter, GlobalTableSizeFieldDescribesTheGlobalTable) {
  auto image = IndexedImage(pf8bit, 4, 4, 256);
  for (const auto& e : TestPalette(3))
    image->HeaderBlock->GlobalMap.AppendColor(RGB(e.peRed, e.peGreen, e.peBlue));
  const auto bytes = WriteToMemory(*image);
  // Global table present, resolution of the deepest table (7), size field of the 4-entry
  // global table (1).
  EXPECT_EQ(bytes[10], 0x80 | 0x70 | 0x01);
  EXPECT_EQ(Slice(bytes, 13, 12), TableBytes(TestPalette(3), 4));
  EXPECT_EQ(bytes[25], 0x2C);
}

TEST(GIFWriter, FrameWithoutTableKeepsInterlaceAndReservedBits) {
  TGIFImage image;
  for (const auto& e : TestPalette(4))
    image.HeaderBlock->GlobalMap.AppendColor(RGB(e.peRed, e.peGreen, e.peBlue));
  auto frame = std::make_unique<TGIFSubImage>(&image);
  frame->SetFrameBounds(0, 0, 3, 2);
  frame->Descriptor.FrameFlags = 0xFF;
  TGIFSubImage& added = image.Frames[image.AppendFrame(std::move(frame))];
  const auto bytes = WriteToMemory(image);
  EXPECT_EQ(bytes[10], 0x80 | 0x10 | 0x01);
  EXPECT_EQ(bytes[13 + 12 + 9], 0x58);
  EXPECT_EQ(added.Descriptor.FrameFlags, 0x58);
  EXPECT_EQ(bytes[13 + 12 + 10], 0x02);  // minimum code size from the deepest table (2 bits)
}

TEST(GIFWriter, LocalTableClearsTheInterlaceFlag) {
  auto image = IndexedImage(pf8bit, 4, 4, 16);
  image->Frames[0].Descriptor.FrameFlags = 0x40;
  const auto bytes = WriteToMemory(*image);
  EXPECT_EQ(bytes[22], 0x83);
  EXPECT_FALSE(image->Frames[0].IsInterlaced());
}

TEST(GIFWriter, WritingTwiceGivesTheSameBytes) {
  auto image = IndexedImage(pf8bit, 37, 11, 200);
  EXPECT_EQ(WriteToMemory(*image), WriteToMemory(*image));
}

TEST(GIFWriter, ImageWithoutFramesIsRefused) {
  TGIFImage image;
  TMemoryStream stream;
  EXPECT_THROW(
      {
        try {
          image.WriteGIFStream(stream);
        } catch (const GIFException& e) {
          EXPECT_STREQ(e.what(), kSUnsupportedGIFVersion);
          throw;
        }
      },
      GIFException);
  EXPECT_EQ(stream.Size(), 0);
}

TEST(GIFWriter, EveryShortWriteFails) {
  auto image = IndexedImage(pf8bit, 40, 40, 256);
  image->Frames[0].Extensions.Add(std::make_unique<TGIFGraphicControlExtension>(image->Frames[0]));
  const auto full = WriteToMemory(*image);
  // Cuts inside the header, the screen descriptor, the extension, the image descriptor, the
  // local table, the image data and at the trailer.
  for (std::int64_t cut : {0, 3, 8, 14, 20, 27, 31, 400, 800, static_cast<int>(full.size()) - 1}) {
    SCOPED_TRACE(cut);
    test::TShortStream stream(cut);
    std::vector<int> ends;
    image->OnProgress = [&](TObject&, TProgressStage stage, std::uint8_t percent, bool,
                            const TRect&, const std::string&) {
      if (stage == psEnding) ends.push_back(percent);
    };
    try {
      image->WriteGIFStream(stream);
      ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
      EXPECT_STREQ(e.what(), kWriteError);
    }
    EXPECT_THAT(ends, ElementsAre(0));
  }
}

TEST(GIFWriter, ProgressOfASave) {
  auto image = IndexedImage(pf8bit, 4, 4, 16);
  auto second = std::make_unique<TGIFSubImage>(image.get());
  second->ImportFrom(&image->Frames[0]);
  image->AppendFrame(std::move(second));
  std::vector<std::tuple<int, int, std::string>> reports;
  image->OnProgress = [&](TObject&, TProgressStage stage, std::uint8_t percent, bool, const TRect&,
                          const std::string& message) {
    reports.emplace_back(stage, percent, message);
  };
  WriteToMemory(*image);
  using R = std::tuple<int, int, std::string>;
  EXPECT_THAT(reports,
              ElementsAre(R{psStarting, 0, kSProgressSaving}, R{psRunning, 50, kSProgressSaving},
                          R{psRunning, 100, kSProgressSaving}, R{psEnding, 100, kSProgressSaving}));
}

TEST(GIFWriter, FileWithoutFramesIsNeverCreated) {
  test::TTempDir dir;
  TGIFImage image;
  EXPECT_THROW(image.WriteGIFFile(dir / "none.gif"), GIFException);
  EXPECT_FALSE(test::FileExists(dir / "none.gif"));

  const std::string kept = dir / "kept.gif";
  std::ofstream(kept) << "old content";
  EXPECT_THROW(image.WriteGIFFile(kept), GIFException);
  const auto bytes = test::ReadFileBytes(kept);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old content");
}

TEST(GIFWriter, FileHoldsTheStreamBytes) {
  test::TTempDir dir;
  auto image = IndexedImage(pf4bit, 9, 5, 16);
  image->WriteGIFFile(dir / "a.gif");
  EXPECT_EQ(test::ReadFileBytes(dir / "a.gif"), WriteToMemory(*image));
  EXPECT_THROW(
      {
        try {
          image->WriteGIFFile(dir / "missing/a.gif");
        } catch (const EFCreateError& e) {
          EXPECT_EQ(e.what(), FormatText(kFCreateError, {dir / "missing/a.gif"}) +
                                  ": No such file or directory");
          throw;
        }
      },
      EFCreateError);
}

TEST(GIFWriter, ExtensionBlocksOfEachKind) {
  TGIFImage image;
  auto frame = std::make_unique<TGIFSubImage>(&image);
  auto comment = std::make_unique<TGIFCommentExtension>(*frame);
  comment->Text = std::string(256, 'c');
  frame->Extensions.Add(std::move(comment));
  auto app = std::make_unique<TGIFApplicationExtension>(*frame);
  std::string id = "NETSCAPE2.0";
#if defined(__GNUC__) && !defined(__clang__)
  // GCC 12 at -O3 does not see that the 11 letters fill the two arrays exactly (its
  // -Wstringop-overflow false positive on std::copy into a std::array).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
  std::copy(id.begin(), id.begin() + 8, app->Identifier.begin());
  std::copy(id.begin() + 8, id.end(), app->Authentication.begin());
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  app->Data = {1, 0, 0};
  frame->Extensions.Add(std::move(app));
  image.AppendFrame(std::move(frame));
  const auto bytes = WriteToMemory(image);
  std::vector<std::uint8_t> expected = {0x21, 0xFE, 255};
  expected.insert(expected.end(), 255, 'c');
  expected.insert(expected.end(), {1, 'c', 0});
  expected.insert(expected.end(), {0x21, 0xFF, 11});
  expected.insert(expected.end(), id.begin(), id.end());
  expected.insert(expected.end(), {3, 1, 0, 0, 0});
  EXPECT_EQ(Slice(bytes, 13, expected.size()), expected);
  EXPECT_EQ(bytes.size(), 13 + expected.size() + 1);  // the empty frame writes no descriptor
}

}  // namespace
}  // namespace snapdeck
