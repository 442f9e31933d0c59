#pragma once
// The runs at the end of the strings of a code table. A chain starts at a string whose last
// two indices differ (or at a single index) and goes on with that string followed by one,
// two, ... more copies of its last index. LZW adds a string only when its prefix is in the
// table, so a chain always holds the lengths 1 up to some longest one: this table keeps the
// code of each. The encoders use it to cover a run of equal indices in one step instead of
// walking it one index at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace snapdeck {

class TRunTable {
 public:
  TRunTable() : Heads(kCodes), Pool(kPoolSize) {}

  // The longest chain that Head starts (at least 1: Head itself).
  std::size_t Longest(std::uint16_t Head) const { return std::size_t{Heads[Head].Count} + 1; }

  // The code of the chain of Head at the given length, 1 to Longest(Head).
  std::uint16_t Code(std::uint16_t Head, std::size_t Length) const {
    return Length == 1 ? Head : Pool[Heads[Head].Offset + Length - 2];
  }

  // Records Code as the chain of Head one longer than Longest(Head).
  void Extend(std::uint16_t Head, std::uint16_t Code) {
    THead& head = Heads[Head];
    // A chain's codes lie together in the pool, in a block of 4, 8, 16, ... places; a full
    // block moves to one twice its size at the end of the pool.
    if (head.Count == 0 || (head.Count >= kFirstBlock && (head.Count & (head.Count - 1)) == 0)) {
      const std::size_t size = head.Count == 0 ? kFirstBlock : std::size_t{head.Count} * 2;
      for (std::size_t i = 0; i < head.Count; ++i) Pool[Used + i] = Pool[head.Offset + i];
      head.Offset = static_cast<std::uint16_t>(Used);
      Used += size;
    }
    Pool[head.Offset + head.Count] = Code;
    ++head.Count;
  }

  // Forgets every chain; Count is one above the largest head in use.
  void Reset(std::size_t Count) {
    std::fill_n(Heads.begin(), std::min(Count, Heads.size()), THead{});
    Used = 0;
  }

 private:
  static constexpr std::size_t kCodes = 4096;
  static constexpr std::uint16_t kFirstBlock = 4;
  // A table holds fewer than 4096 chain codes between two resets, and the blocks of a chain of
  // n codes take less than 4n places in all, so the pool never runs out.
  static constexpr std::size_t kPoolSize = 4 * kCodes;

  struct THead {
    std::uint16_t Offset = 0;  // first place of the chain's block in Pool
    std::uint16_t Count = 0;   // codes of the chain beyond its head
  };

  std::vector<THead> Heads;
  std::vector<std::uint16_t> Pool;  // Pool[Offset + i] is the chain's code at length i + 2
  std::size_t Used = 0;
};

}  // namespace snapdeck
