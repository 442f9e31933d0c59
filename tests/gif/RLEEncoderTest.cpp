// The run-length encoder writes only codes that a standard decoder's table holds: giflib
// decodes every section to the indices encoded, and runs take far fewer bytes than indices.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gif/EncoderTestUtil.h"
#include "tests/gif/GifOracle.h"

namespace snapdeck::test {
namespace {

std::vector<FrameCase> RunCases() {
  std::vector<FrameCase> cases;
  for (unsigned bits = 2; bits <= 8; ++bits) {
    const std::string size = std::to_string(bits);
    cases.push_back({"random_" + size, RandomIndices(97 * 89, bits, bits), bits, 97, 89, false});
    cases.push_back(
        {"runs_" + size, RandomRuns(640 * 480, bits, 5000, 50 + bits), bits, 640, 480, false});
    cases.push_back({"interlaced_runs_" + size, RandomRuns(333 * 77, bits, 300, 60 + bits), bits,
                     333, 77, true});
  }
  // So long that the table fills inside the run, more than once.
  cases.push_back({"one_index", Bytes(4000 * 4000, 1), 2, 4000, 4000, false});
  cases.push_back({"two_indices", Bytes{0, 1}, 2, 2, 1, false});
  cases.push_back({"one_pixel", {9}, 4, 1, 1, true});
  return cases;
}

class RLEEncoderData : public ::testing::TestWithParam<FrameCase> {};

TEST_P(RLEEncoderData, GiflibDecodesIt) {
  const FrameCase& c = GetParam();
  const Bytes section =
      EncodeSection(c.Indices, c.MinCodeSize, c.Width, c.Height, c.Interlaced, dcRunLength);
  const SectionLayout layout = ParseSection(section);
  EXPECT_TRUE(layout.Terminated);
  EXPECT_EQ(layout.TrailingBytes, 0u);
  std::string error;
  const Bytes decoded =
      DecodeSection(section, c.MinCodeSize, c.Width, c.Height, c.Interlaced, &error);
  ASSERT_EQ(error, "");
  EXPECT_TRUE(decoded == PixelOrder(c.Indices, c.Width, c.Height, c.Interlaced));
}

INSTANTIATE_TEST_SUITE_P(Cases, RLEEncoderData, ::testing::ValuesIn(RunCases()),
                         [](const auto& param) { return param.param.Name; });

TEST(RLEEncoder, RunsAreShort) {
  // A run of n indices takes about the square root of 2n codes.
  const Bytes section = EncodeSection(Bytes(1000 * 1000, 7), 8, 1000, 1000, false, dcRunLength);
  EXPECT_LT(section.size(), 3000u);
  EXPECT_EQ(EncodeSection({}, 8, 3, 3, false, dcRunLength), (Bytes{0x08, 0x02, 0x01, 0x01, 0x00}));
}

// Without a string table search, a frame still starts with a clear code.
TEST(RLEEncoder, StartsWithAClearCode) {
  const Bytes section = EncodeSection(Bytes(10, 2), 3, 10, 1, false, dcRunLength);
  const std::vector<ReadCode> codes = ReadCodes(ParseSection(section).Data, 3);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front().Code, 8u);
  EXPECT_EQ(codes.back().Code, 9u);
}

}  // namespace
}  // namespace snapdeck::test
