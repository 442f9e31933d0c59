// A frame whose strings fill one probe cycle of a string table probed along 2S mod 8009 (a
// cycle of 4,004 slots, while a frame of minimum code size 2 holds up to 4,089 strings): such a
// table would search forever on it. The frame is a fixture of index data, written by
// tests/data/gif/make_probe_cycle_frame.py. Our table probes linearly over all of its 16,384
// slots, so its one probe cycle is the whole table and can never fill; the test checks that
// the encoder gets through the frame and a reset after it with the bytes of the plain
// reference encoder, and that giflib decodes them.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/gif/EncoderTestUtil.h"
#include "tests/gif/GifOracle.h"
#include "tests/gif/LZWReference.h"
#include "tests/support/TestSupport.h"

namespace snapdeck::test {
namespace {

TEST(StringTable, FrameThatFillsAProbeCycle) {
  Bytes indices = ReadFileBytes(SNAPDECK_TEST_DATA "/gif/probe_cycle_frame.bin");
  ASSERT_FALSE(indices.empty()) << "missing fixture probe_cycle_frame.bin";
  ASSERT_GT(indices.size(), 30000u);
  // Some more varied data after the trap, so the encoder goes on past it and through a reset.
  const Bytes tail = RandomIndices(20000, 2, 11);
  indices.insert(indices.end(), tail.begin(), tail.end());
  const auto width = static_cast<unsigned>(indices.size());
  const Bytes section = EncodeSection(indices, 2, width, 1);
  EXPECT_TRUE(section == ReferenceSection(indices, 2));
  std::string error;
  EXPECT_TRUE(DecodeSection(section, 2, width, 1, false, &error) == indices);
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace snapdeck::test
