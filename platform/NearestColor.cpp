// The table of the nearest-colour search and its plain form; the SSE2 form is in
// NearestColorSSE2.cpp.

#include "platform/NearestColor.h"

#include <cstdlib>

namespace snapdeck {

void TNearestColorTable::Add(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  if (entries_ == 256) return;
  const auto index = static_cast<std::uint8_t>(entries_++);
  for (int at = 0; at < count_; ++at) {
    const auto a = static_cast<std::size_t>(at);
    if (r_[a] == R && g_[a] == G && b_[a] == B) return;
  }
  const auto at = static_cast<std::size_t>(count_++);
  r_[at] = R;
  g_[at] = G;
  b_[at] = B;
  index_[at] = index;
  for (std::size_t pad = static_cast<std::size_t>(count_); pad % 16 != 0; ++pad) {
    r_[pad] = r_[0];
    g_[pad] = g_[0];
    b_[pad] = b_[0];
    index_[pad] = index_[0];
  }
}

std::uint8_t TNearestColorTable::NearestScalar(std::uint8_t R, std::uint8_t G,
                                               std::uint8_t B) const {
  int best = 1 << 30;
  std::size_t found = 0;
  for (std::size_t at = 0; at < static_cast<std::size_t>(count_); ++at) {
    const int d = std::abs(R - r_[at]) + std::abs(G - g_[at]) + std::abs(B - b_[at]);
    if (d < best) {
      best = d;
      found = at;
    }
  }
  return index_[found];
}

std::uint8_t TNearestColorTable::Nearest(std::uint8_t R, std::uint8_t G, std::uint8_t B) const {
  if (count_ == 0) return 0;
  // SSE2 belongs to every x86-64 processor, so where it is built it is always the choice.
  if (NearestHasSSE2()) return NearestSSE2(R, G, B);
  return NearestScalar(R, G, B);
}

}  // namespace snapdeck
