// A frame whose strings would have trapped a string table probed along 2S mod 8009: its
// probe cycles hold only 4,004 slots, while a frame of minimum code size 2 holds up to 4,089
// strings. The test finds such a frame by simulating that table, then checks that the
// encoder writes the same bytes as the plain reference encoder and giflib decodes them.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "tests/gif/EncoderTestUtil.h"
#include "tests/gif/GifOracle.h"
#include "tests/gif/LZWReference.h"

namespace snapdeck::test {
namespace {

// The probed table: 8009 slots, a string's key (prefix code << 8 | index) starts at
// (key ^ key >> 4) mod 8009 and probes on along 2S mod 8009 (8008 after slot 0).
class ProbedTable {
 public:
  static constexpr std::uint32_t kSlots = 8009;

  static std::uint32_t SlotOf(std::uint32_t key) { return (key ^ (key >> 4)) % kSlots; }
  static std::uint32_t NextSlot(std::uint32_t slot) {
    return slot == 0 ? kSlots - 1 : (2 * slot) % kSlots;
  }

  // Adds the key; false when more probes than slots find no free one, so that the probed
  // table would search forever.
  bool Add(std::uint32_t key) {
    std::uint32_t slot = SlotOf(key);
    for (std::uint32_t probes = 0; Taken[slot]; ++probes) {
      if (probes > kSlots) return false;
      slot = NextSlot(slot);
    }
    Taken[slot] = true;
    return true;
  }

 private:
  std::array<bool, kSlots> Taken{};
};

// The slots reached from slot 0: a cycle of the probe sequence, with slot 0 leading into it.
std::set<std::uint32_t> TrapSlots() {
  std::set<std::uint32_t> slots = {0};
  for (std::uint32_t slot = ProbedTable::NextSlot(0); slots.insert(slot).second;
       slot = ProbedTable::NextSlot(slot)) {
  }
  return slots;
}

// Builds a frame of indices 0..3 that puts its strings into the trap slots, until adding one
// more string no longer ends in the probed table. Each step takes, in this order: an index
// whose new string lands in the trap; an index that extends the string matched so far
// towards such an index (a look-ahead of a few steps); any index that extends it; index 0.
Bytes TrappingFrame(std::size_t* strings) {
  const std::set<std::uint32_t> trap = TrapSlots();
  std::map<std::pair<unsigned, unsigned>, unsigned> dictionary;
  ProbedTable probed;
  unsigned next = 6;
  unsigned current = 0;
  Bytes frame = {0};
  auto missesIntoTrap = [&](unsigned code, unsigned index) {
    return dictionary.count({code, index}) == 0 &&
           trap.count(ProbedTable::SlotOf(code << 8 | index));
  };
  std::function<bool(unsigned, int)> reachesTrap = [&](unsigned code, int depth) {
    for (unsigned index = 0; index < 4; ++index) {
      if (missesIntoTrap(code, index)) return true;
    }
    if (depth == 0) return false;
    for (unsigned index = 0; index < 4; ++index) {
      const auto found = dictionary.find({code, index});
      if (found != dictionary.end() && reachesTrap(found->second, depth - 1)) return true;
    }
    return false;
  };
  while (next < 4095) {
    std::optional<unsigned> choice;
    for (unsigned index = 0; index < 4 && !choice; ++index) {
      if (missesIntoTrap(current, index)) choice = index;
    }
    for (int depth = 0; depth < 6 && !choice; ++depth) {
      for (unsigned index = 0; index < 4 && !choice; ++index) {
        const auto found = dictionary.find({current, index});
        if (found != dictionary.end() && reachesTrap(found->second, depth)) choice = index;
      }
    }
    for (unsigned index = 0; index < 4 && !choice; ++index) {
      if (dictionary.count({current, index})) choice = index;
    }
    const unsigned index = choice.value_or(0);
    frame.push_back(static_cast<std::uint8_t>(index));
    const auto found = dictionary.find({current, index});
    if (found != dictionary.end()) {
      current = found->second;
      continue;
    }
    if (!probed.Add(current << 8 | index)) {
      *strings = dictionary.size();
      return frame;
    }
    dictionary[{current, index}] = next++;
    current = index;
  }
  return {};
}

TEST(StringTable, FrameThatFillsAProbeCycle) {
  std::size_t strings = 0;
  const Bytes frame = TrappingFrame(&strings);
  ASSERT_FALSE(frame.empty()) << "no trapping frame found";
  // The trap closes before the table is full, so no clear code rescues the probed table.
  EXPECT_LT(strings, 4095u - 6u);
  EXPECT_GE(strings, 4004u);

  // Some more varied data after the trap, so the encoder goes on past it and through a reset.
  Bytes indices = frame;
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
