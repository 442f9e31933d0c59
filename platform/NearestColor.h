#pragma once
// The nearest-colour search of every reduction to a colour table: the entry with the smallest
// sum of absolute channel differences, the lowest index winning a tie. The table is kept as
// planes of red, green and blue bytes so that 16 entries are compared at once where the
// processor can.

#include <array>
#include <cstdint>

namespace snapdeck {

class TNearestColorTable {
 public:
  // Adds the next entry of the table (index 0 first, at most 256 entries). An entry whose
  // colour a lower entry has is left out: it can only tie with that one, and the lower wins.
  void Add(std::uint8_t R, std::uint8_t G, std::uint8_t B);
  int EntryCount() const { return entries_; }

  // The index of the nearest entry; 0 for a table without entries.
  std::uint8_t Nearest(std::uint8_t R, std::uint8_t G, std::uint8_t B) const;
  // The same search in plain code and in SSE2 (where built: NearestHasSSE2), which Nearest
  // chooses between; each gives the same answer.
  std::uint8_t NearestScalar(std::uint8_t R, std::uint8_t G, std::uint8_t B) const;
  std::uint8_t NearestSSE2(std::uint8_t R, std::uint8_t G, std::uint8_t B) const;
  static bool NearestHasSSE2();

 private:
  int entries_ = 0;
  // The distinct colours in order, padded to a multiple of 16 with copies of the first, which
  // can only tie with it and never win.
  int count_ = 0;
  alignas(16) std::array<std::uint8_t, 256> r_{};
  alignas(16) std::array<std::uint8_t, 256> g_{};
  alignas(16) std::array<std::uint8_t, 256> b_{};
  std::array<std::uint8_t, 256> index_{};
};

}  // namespace snapdeck
