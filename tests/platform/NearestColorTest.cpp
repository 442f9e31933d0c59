// The nearest-colour search: its plain and SSE2 forms agree with each other and with a brute
// search over the whole table, repeated entries and ties included.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "platform/NearestColor.h"

namespace snapdeck {
namespace {

struct TEntry {
  int R, G, B;
};

int BruteNearest(const std::vector<TEntry>& Table, int R, int G, int B) {
  int best = 1 << 20, found = 0;
  for (int i = 0; i < static_cast<int>(Table.size()); ++i) {
    const auto& e = Table[static_cast<std::size_t>(i)];
    const int d = std::abs(R - e.R) + std::abs(G - e.G) + std::abs(B - e.B);
    if (d < best) best = d, found = i;
  }
  return found;
}

TEST(NearestColor, BothFormsAgreeWithABruteSearch) {
  std::mt19937 rng(7);
  for (const int count : {1, 2, 15, 16, 17, 31, 100, 255, 256}) {
    SCOPED_TRACE(count);
    // Few levels a channel, so that many colours tie and some entries repeat.
    const int levels = count % 2 == 0 ? 4 : 256;
    std::vector<TEntry> table;
    TNearestColorTable search;
    for (int i = 0; i < count; ++i) {
      const TEntry e{static_cast<int>(rng() % levels) * (255 / (levels - 1)),
                     static_cast<int>(rng() % levels) * (255 / (levels - 1)),
                     static_cast<int>(rng() % levels) * (255 / (levels - 1))};
      table.push_back(e);
      search.Add(static_cast<std::uint8_t>(e.R), static_cast<std::uint8_t>(e.G),
                 static_cast<std::uint8_t>(e.B));
    }
    EXPECT_EQ(search.EntryCount(), count);
    for (int k = 0; k < 3000; ++k) {
      const auto r = static_cast<std::uint8_t>(rng()), g = static_cast<std::uint8_t>(rng()),
                 b = static_cast<std::uint8_t>(rng());
      const int want = BruteNearest(table, r, g, b);
      ASSERT_EQ(search.NearestScalar(r, g, b), want) << int{r} << "," << int{g} << "," << int{b};
      ASSERT_EQ(search.NearestSSE2(r, g, b), want) << int{r} << "," << int{g} << "," << int{b};
      ASSERT_EQ(search.Nearest(r, g, b), want);
    }
  }
}

TEST(NearestColor, LowestIndexWinsATieAndAnEmptyTableAnswersZero) {
  TNearestColorTable empty;
  EXPECT_EQ(empty.Nearest(1, 2, 3), 0);
  TNearestColorTable search;
  search.Add(10, 0, 0);
  search.Add(0, 0, 0);
  search.Add(10, 0, 0);  // a repeat of entry 0
  search.Add(20, 0, 0);
  // (5, 0, 0) is 5 from entries 0, 1 and 2; (15, 0, 0) is 5 from entries 0, 2 and 3.
  for (const auto& [r, want] : {std::pair{5, 0}, std::pair{15, 0}, std::pair{0, 1}, {30, 3}}) {
    const auto red = static_cast<std::uint8_t>(r);
    EXPECT_EQ(search.NearestScalar(red, 0, 0), want) << r;
    EXPECT_EQ(search.NearestSSE2(red, 0, 0), want) << r;
  }
}

}  // namespace
}  // namespace snapdeck
