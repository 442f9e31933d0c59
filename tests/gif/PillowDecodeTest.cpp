// A second independent decoder for the sections that lean hardest on a decoder's table: runs
// far longer than the table (the run-length encoder's codes of entries still being made, its
// clear codes), a table that fills up several times, and the frame that fills a probe cycle.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/gif/EncoderTestUtil.h"
#include "tests/gif/GIFTestSupport.h"
#include "tests/gif/GifOracle.h"
#include "tests/support/TempDir.h"

namespace snapdeck::test {
namespace {

TEST(PillowDecode, HardSections) {
  const struct {
    const char* Name;
    Bytes Indices;
    unsigned MinCodeSize;
    unsigned Width;
    TDataCoding Coding;
  } cases[] = {
      {"one index, run-length", Bytes(1500 * 1000, 2), 2, 1500, dcRunLength},
      {"runs, run-length", RandomRuns(600 * 400, 8, 6000, 3), 8, 600, dcRunLength},
      {"random, run-length", RandomIndices(200 * 100, 3, 4), 3, 200, dcRunLength},
      {"random, dictionary", RandomIndices(300 * 200, 2, 5), 2, 300, dcDictionary},
      {"runs, dictionary", RandomRuns(600 * 400, 5, 4000, 6), 5, 600, dcDictionary},
  };
  test::TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto height = static_cast<unsigned>(c.Indices.size() / c.Width);
    const Bytes file =
        WrapInGif(EncodeSection(c.Indices, c.MinCodeSize, c.Width, height, false, c.Coding),
                  c.MinCodeSize, c.Width, height, false);
    const std::string name = dir / "frame.gif";
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    const TDecodedGIF decoded = DecodeWithPillow(name);
    ASSERT_EQ(decoded.Pixels.size(), c.Indices.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < c.Indices.size(); ++i) {
      // The grey table gives index i the colour (i, i, i).
      const TColor grey = RGB(c.Indices[i], c.Indices[i], c.Indices[i]);
      if (decoded.Pixels[i] != grey) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
}  // namespace snapdeck::test
