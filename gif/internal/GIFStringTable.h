#pragma once
// The LZW string table of the dictionary encoder: the strings of the current code table, each
// known by the code of its prefix string and its last index. Open addressing with linear
// probing in 16,384 slots: a code table holds at most 4,089 strings, so the table is never
// more than a quarter full and every search ends at a free slot, however the strings fall.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace snapdeck {

class TStringTable {
 public:
  // No string is ever given code 0, so Find answers 0 for a string the table does not hold.
  static constexpr std::uint16_t NoCode = 0;

  TStringTable() : Slots(kSlots, kFree) {}

  // The code of the string Prefix followed by Index, or NoCode; then Free is the slot where
  // AddAt can put that string.
  std::uint16_t Find(std::uint16_t Prefix, std::uint8_t Index, std::uint32_t& Free) const {
    const std::uint32_t key = KeyOf(Prefix, Index);
    for (std::uint32_t slot = SlotOf(Prefix, Index);; slot = (slot + 1) & kSlotMask) {
      const std::uint32_t entry = Slots[slot];
      if ((entry >> kCodeBits) == key) return static_cast<std::uint16_t>(entry & kCodeMask);
      if (entry == kFree) {
        Free = slot;
        return NoCode;
      }
    }
  }

  // Adds the string that the last Find did not find, in the slot it gave, before any other
  // string is added.
  void AddAt(std::uint32_t Free, std::uint16_t Prefix, std::uint8_t Index, std::uint16_t Code) {
    Slots[Free] = (KeyOf(Prefix, Index) << kCodeBits) | Code;
  }

  // Gives the string Prefix followed by Index the code Code (1 to 4095). The string must not
  // be in the table yet, and the table holds fewer than 4,096 strings.
  void Add(std::uint16_t Prefix, std::uint8_t Index, std::uint16_t Code) {
    const std::uint32_t key = KeyOf(Prefix, Index);
    std::uint32_t slot = SlotOf(Prefix, Index);
    while (Slots[slot] != kFree) slot = (slot + 1) & kSlotMask;
    Slots[slot] = (key << kCodeBits) | Code;
  }

  // Forgets every string.
  void Reset();

 private:
  static constexpr std::uint32_t kSlots = 16384;
  static constexpr std::uint32_t kSlotMask = kSlots - 1;
  static constexpr unsigned kCodeBits = 12;
  static constexpr std::uint32_t kCodeMask = (1u << kCodeBits) - 1;
  // A slot holds key << 12 | code. Keys are at most 20 bits and prefixes at most 4094, so the
  // all-ones word is no string's.
  static constexpr std::uint32_t kFree = 0xFFFFFFFFu;

  static std::uint32_t KeyOf(std::uint16_t Prefix, std::uint8_t Index) {
    return (std::uint32_t{Prefix} << 8) | Index;
  }
  // Fibonacci hashing of the key: its product with 2^32 / phi, top bits. Prefix codes are
  // given out in sequence and a photograph's strings share few prefixes, so a slot made by
  // laying the index over the prefix bits ((Index << 6) ^ Prefix) put many strings into the
  // same runs of slots: on photographs a search probed 3.4 to 4.2 slots on average (up to
  // 3,380), against 1.04 to 1.07 (at most 13) with this hash.
  static std::uint32_t SlotOf(std::uint16_t Prefix, std::uint8_t Index) {
    return (KeyOf(Prefix, Index) * 0x9E3779B1u) >> (32 - std::countr_zero(kSlots));
  }

  std::vector<std::uint32_t> Slots;
};

}  // namespace snapdeck
