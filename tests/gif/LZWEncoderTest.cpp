// The dictionary encoder's image data sections: fixed bytes where GIF89a fixes them, the
// plain reference encoder's bytes everywhere else, and giflib's decoding of every section.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "GIFEncoder.h"
#include "platform/Messages.h"
#include "tests/gif/EncoderTestUtil.h"
#include "tests/gif/GifOracle.h"
#include "tests/gif/LZWReference.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/ShortStream.h"

namespace snapdeck::test {
namespace {

struct FixedCase {
  const char* Name;
  Bytes Indices;
  unsigned MinCodeSize;
  unsigned Width;
  unsigned Height;
  Bytes Section;
};

TEST(LZWEncoder, FixedSections) {
  const FixedCase cases[] = {
      // Codes 4 (clear), 0, 6, 0 at 3 bits, then the end code 5 at 4 bits.
      {"2x2 of index 0, 4 entries", {0, 0, 0, 0}, 2, 2, 2, {0x02, 0x02, 0x84, 0x51, 0x00}},
      // Only the end code 257 at 9 bits.
      {"no index data, 8 bits", {}, 8, 4, 4, {0x08, 0x02, 0x01, 0x01, 0x00}},
      {"zero width", {1, 2}, 8, 0, 2, {0x08, 0x02, 0x01, 0x01, 0x00}},
      {"zero height", {1, 2}, 8, 2, 0, {0x08, 0x02, 0x01, 0x01, 0x00}},
      // A 2-entry table is written with code size 2: codes 4, 0, 1, 5 at 3 bits.
      {"2 entries become code size 2", {0, 1}, 1, 2, 1, {0x02, 0x02, 0x44, 0x0A, 0x00}},
      {"code size 0 becomes 2", {0, 1}, 0, 2, 1, {0x02, 0x02, 0x44, 0x0A, 0x00}},
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(EncodeSection(c.Indices, c.MinCodeSize, c.Width, c.Height), c.Section);
  }
}

std::vector<FrameCase> DataCases() {
  std::vector<FrameCase> cases;
  for (unsigned bits = 2; bits <= 8; ++bits) {
    const std::string size = std::to_string(bits);
    cases.push_back({"random_" + size, RandomIndices(61 * 47, bits, bits), bits, 61, 47, false});
    // Long enough to fill the code table several times over.
    cases.push_back(
        {"long_random_" + size, RandomIndices(300 * 200, bits, 100 + bits), bits, 300, 200, false});
    cases.push_back(
        {"runs_" + size, RandomRuns(640 * 480, bits, 3000, 200 + bits), bits, 640, 480, false});
    cases.push_back({"interlaced_runs_" + size, RandomRuns(320 * 203, bits, 400, 300 + bits), bits,
                     320, 203, true});
    // Runs of a few indices, as on a photograph: strings that end in copies of one index grow
    // by single indices as often as by whole runs.
    cases.push_back(
        {"short_runs_" + size, RandomRuns(320 * 240, bits, 12, 400 + bits), bits, 320, 240, false});
  }
  // One index only: runs far longer than any string; the table fills up inside the run.
  cases.push_back({"one_index", Bytes(2000 * 1500, 3), 2, 2000, 1500, false});
  // Few colours at 8 bits, as a screen capture has them.
  cases.push_back({"few_colours_8", RandomRuns(800 * 600, 2, 60, 7), 8, 800, 600, false});
  cases.push_back({"one_pixel", {5}, 3, 1, 1, false});
  cases.push_back({"one_column", RandomIndices(300, 8, 9), 8, 1, 300, true});
  return cases;
}

class LZWEncoderData : public ::testing::TestWithParam<FrameCase> {};

TEST_P(LZWEncoderData, MatchesReferenceAndGiflibDecodesIt) {
  const FrameCase& c = GetParam();
  const Bytes section = EncodeSection(c.Indices, c.MinCodeSize, c.Width, c.Height, c.Interlaced);
  const Bytes ordered = PixelOrder(c.Indices, c.Width, c.Height, c.Interlaced);
  EXPECT_TRUE(section == ReferenceSection(ordered, c.MinCodeSize));
  std::string error;
  const Bytes decoded =
      DecodeSection(section, c.MinCodeSize, c.Width, c.Height, c.Interlaced, &error);
  ASSERT_EQ(error, "");
  EXPECT_TRUE(decoded == ordered);
}

INSTANTIATE_TEST_SUITE_P(Cases, LZWEncoderData, ::testing::ValuesIn(DataCases()),
                         [](const auto& param) { return param.param.Name; });

// Between two clear codes the width takes every value from the start width up to 12, one
// step each time the decoder's table reaches a power of two; when code 4094 has been given
// out, the next code and a clear code go out at 12 bits and the width starts again.
TEST(LZWEncoder, WidthStepsAndTableReset) {
  for (unsigned bits = 2; bits <= 8; ++bits) {
    SCOPED_TRACE("minimum code size " + std::to_string(bits));
    const unsigned clear = 1u << bits;
    const Bytes section = EncodeSection(RandomIndices(200 * 200, bits, 40 + bits), bits, 200, 200);
    const std::vector<ReadCode> codes = ReadCodes(ParseSection(section).Data, bits);
    ASSERT_GT(codes.size(), 2u);
    EXPECT_EQ(codes.front().Code, clear);
    EXPECT_EQ(codes.back().Code, clear + 1);

    const auto secondClear = std::find_if(codes.begin() + 1, codes.end(),
                                          [&](const ReadCode& code) { return code.Code == clear; });
    ASSERT_NE(secondClear, codes.end()) << "the table never filled";
    std::vector<unsigned> widths;
    for (auto code = codes.begin() + 1; code != secondClear; ++code) {
      if (widths.empty() || widths.back() != code->Width) widths.push_back(code->Width);
    }
    std::vector<unsigned> expected;
    for (unsigned width = bits + 1; width <= 12; ++width) expected.push_back(width);
    EXPECT_EQ(widths, expected);
    const auto largest = std::max_element(codes.begin(), codes.end(),
                                          [](auto a, auto b) { return a.Code < b.Code; });
    EXPECT_LE(largest->Code, 4094u);
    EXPECT_EQ(secondClear->Width, 12u);
    EXPECT_EQ((secondClear - 1)->Width, 12u);
    EXPECT_EQ((secondClear + 1)->Width, bits + 1);
    // A decoder that gave out 4094 codes holds 4093 strings before the last code before the
    // clear: exactly the 4095 - first free code strings of the encoder's full table.
    EXPECT_EQ(secondClear - codes.begin() - 1, 4095 - (clear + 2) + 1);
  }
}

TEST(LZWEncoder, InterlacedRowOrder) {
  const std::vector<std::vector<unsigned>> orders = {
      {0},
      {0, 1},
      {0, 2, 1},
      {0, 2, 1, 3},
      {0, 4, 2, 1, 3},
      {0, 4, 2, 1, 3, 5},
      {0, 4, 2, 6, 1, 3, 5},
      {0, 4, 2, 6, 1, 3, 5, 7},
      {0, 8, 4, 2, 6, 1, 3, 5, 7},
  };
  const unsigned width = 5;
  for (const auto& order : orders) {
    const auto height = static_cast<unsigned>(order.size());
    SCOPED_TRACE("height " + std::to_string(height));
    Bytes indices;
    for (unsigned row = 0; row < height; ++row) {
      for (unsigned x = 0; x < width; ++x)
        indices.push_back(static_cast<std::uint8_t>(row * 16 + x));
    }
    const DecodedFrame frame = DecodeWithGiflib(
        WrapInGif(EncodeSection(indices, 8, width, height, true), 8, width, height, true));
    ASSERT_EQ(frame.Error, "");
    ASSERT_EQ(frame.Rows.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(frame.Rows[i][0], order[i] * 16) << "stored row " << i;
    }
  }
}

// Finds a frame of random 8-bit indices whose code data is exactly Size bytes long.
Bytes SectionWithData(std::size_t size) {
  for (std::uint32_t seed = 1; seed < 20; ++seed) {
    const Bytes indices = RandomIndices(4 * size, 8, seed);
    for (std::size_t count = size / 2; count <= indices.size(); ++count) {
      const Bytes part(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(count));
      const Bytes section = EncodeSection(part, 8, static_cast<unsigned>(count), 1);
      const std::size_t data = ParseSection(section).Data.size();
      if (data == size) return section;
      if (data > size) break;
    }
  }
  return {};
}

TEST(LZWEncoder, SubBlocks) {
  const struct {
    std::size_t DataSize;
    std::vector<std::size_t> Blocks;
  } cases[] = {
      {254, {254}}, {255, {255}}, {256, {255, 1}}, {510, {255, 255}}, {511, {255, 255, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("data of " + std::to_string(c.DataSize) + " bytes");
    const Bytes section = SectionWithData(c.DataSize);
    ASSERT_FALSE(section.empty());
    const SectionLayout layout = ParseSection(section);
    EXPECT_EQ(layout.BlockSizes, c.Blocks);
    EXPECT_TRUE(layout.Terminated);
    EXPECT_EQ(layout.TrailingBytes, 0u);
  }
}

TEST(LZWEncoder, IndexOutsideTheTable) {
  const struct {
    const char* Name;
    Bytes Indices;
    std::uint32_t IndexLimit;
    Bytes Written;
  } cases[] = {
      // Codes 4, 0, 1, 2 are out before index 4 is met: one whole byte reaches the stream, no
      // end code and no terminator follow.
      {"index 4 of 4", {0, 1, 2, 3, 4, 0}, 4, {0x02, 0x01, 0x44}},
      {"first index", {4, 0}, 4, {0x02}},
      {"index 3 of 3", {0, 1, 2, 3}, 3, {0x02, 0x01, 0x44}},
      // Inside a run that starts with a valid index.
      {"after a run", {1, 1, 1, 1, 1, 1, 1, 7}, 4, {0x02, 0x01, 0x8C}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const TDataCoding coding : {dcDictionary, dcRunLength}) {
      TMemoryStream stream;
      EXPECT_THROW_EXACTLY(
          CreateGIFEncoder(coding)->EncodeImage(stream, 2, c.IndexLimit, c.Indices, false,
                                                static_cast<unsigned>(c.Indices.size()), 1),
          GIFException, sColorNotInColorTable);
      const auto written = stream.Memory();
      if (coding == dcDictionary) {
        EXPECT_EQ(Bytes(written.begin(), written.end()), c.Written);
      } else {
        const SectionLayout layout = ParseSection(Bytes(written.begin(), written.end()));
        EXPECT_FALSE(layout.Terminated);
        EXPECT_EQ(layout.TrailingBytes, 0u);
      }
    }
  }
}

TEST(LZWEncoder, IndexDataShorterThanTheFrame) {
  TMemoryStream stream;
  const Bytes indices(15, 0);
  EXPECT_THROW_EXACTLY(
      CreateGIFEncoder(dcDictionary)->EncodeImage(stream, 8, 256, indices, false, 4, 4),
      GIFException, sIndexDataTooShort);
  EXPECT_EQ(stream.Memory().size(), 0u);
}

// Indices handed over in pieces give the bytes of the whole frame at once, wherever the pieces
// end: in a run, within a string the table holds, one index at a time; for both encoders.
TEST(LZWEncoder, IndicesInPieces) {
  const Bytes indices = RandomRuns(20000, 8, 40, 11);
  const struct {
    const char* name;
    std::vector<std::size_t> pieces;  // sizes, repeated until the frame is given
  } cases[] = {
      {"whole", {20000}},
      {"single indices", {1}},
      {"odd pieces", {7, 1, 250, 3, 4096}},
  };
  for (const TDataCoding coding : {dcDictionary, dcRunLength}) {
    const Bytes expected = EncodeSection(indices, 8, 200, 100, false, coding);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      std::size_t at = 0, piece = 0;
      const TGIFEncoder::TIndexSource next = [&]() -> std::span<const std::uint8_t> {
        const std::size_t size = c.pieces[piece++ % c.pieces.size()];
        const std::size_t n = std::min(size, indices.size() - at);
        const std::span<const std::uint8_t> out(indices.data() + at, n);
        at += n;
        return out;
      };
      TMemoryStream stream;
      CreateGIFEncoder(coding)->EncodeImageFrom(stream, 8, 256, next, 200, 100);
      EXPECT_EQ(stream.TakeBytes(), expected);
    }
    // A piece beyond the frame's last pixel is cut there.
    const TGIFEncoder::TIndexSource all = [&]() -> std::span<const std::uint8_t> {
      return indices;
    };
    TMemoryStream stream;
    CreateGIFEncoder(coding)->EncodeImageFrom(stream, 8, 256, all, 199, 100);
    EXPECT_EQ(stream.TakeBytes(), EncodeSection(indices, 8, 199, 100, false, coding));
  }
}

// A source that runs dry before the frame is full is refused once the codes so far are out;
// a frame without pixels never asks it.
TEST(LZWEncoder, PiecesShorterThanTheFrame) {
  const Bytes indices(15, 3);
  bool given = false;
  const TGIFEncoder::TIndexSource once = [&]() -> std::span<const std::uint8_t> {
    if (std::exchange(given, true)) return {};
    return indices;
  };
  TMemoryStream stream;
  EXPECT_THROW_EXACTLY(CreateGIFEncoder(dcDictionary)->EncodeImageFrom(stream, 8, 256, once, 4, 4),
                       GIFException, sIndexDataTooShort);
  EXPECT_GT(stream.Memory().size(), 1u);
  const TGIFEncoder::TIndexSource never = []() -> std::span<const std::uint8_t> {
    ADD_FAILURE() << "asked for indices of a frame without pixels";
    return {};
  };
  TMemoryStream empty;
  CreateGIFEncoder(dcDictionary)->EncodeImageFrom(empty, 8, 256, never, 0, 4);
  EXPECT_EQ(empty.TakeBytes(), (Bytes{0x08, 0x02, 0x01, 0x01, 0x00}));
}

// Every byte of the section goes out with the strict write: the minimum code size, each
// sub-block and the terminator.
TEST(LZWEncoder, ShortWrites) {
  const Bytes indices = RandomIndices(1000, 8, 5);
  const Bytes full = EncodeSection(indices, 8, 1000, 1);
  ASSERT_EQ(ParseSection(full).BlockSizes.size(), 5u);
  for (const std::size_t capacity :
       {std::size_t{0}, std::size_t{1}, std::size_t{300}, full.size() - 2, full.size() - 1}) {
    SCOPED_TRACE("stream takes " + std::to_string(capacity) + " bytes");
    for (const TDataCoding coding : {dcDictionary, dcRunLength}) {
      test::TShortStream stream(static_cast<std::int64_t>(capacity));
      EXPECT_THROW_EXACTLY(
          CreateGIFEncoder(coding)->EncodeImage(stream, 8, 256, indices, false, 1000, 1),
          EWriteError, kWriteError);
    }
  }
}

}  // namespace
}  // namespace snapdeck::test
