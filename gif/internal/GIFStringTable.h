#pragma once
// The LZW string table of the dictionary encoder: the strings of the current code table, each
// known by the code of its prefix string and its last index. Open addressing with linear
// probing in 16,384 slots: a code table holds at most 4,089 strings, so the table is never
// more than a quarter full and every search ends at a free slot, however the strings fall.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace snapdeck {

// 256 offsets below Mask + 1 (a power of two) from a linear congruential generator, whose high
// bits are its random ones.
constexpr std::array<std::uint32_t, 256> StringSlotOffsets(std::uint32_t Mask) {
  std::array<std::uint32_t, 256> offsets{};
  std::uint32_t state = 12345;
  for (std::uint32_t& offset : offsets) {
    state = state * 1664525u + 1013904223u;
    offset = (state >> 8) & Mask;
  }
  return offsets;
}

class TStringTable {
 public:
  TStringTable() { Reset(); }

  // Where the table holds the string Prefix followed by Index, its code, which is at most
  // MaxFound; otherwise a number above MaxFound, and Free is the slot where AddAt can put that
  // string.
  static constexpr std::uint32_t MaxFound = (1u << 12) - 1;
  std::uint32_t Find(std::uint16_t Prefix, std::uint8_t Index, std::uint32_t& Free) const {
    const std::uint32_t keyBits = KeyOf(Prefix, Index) << kCodeBits;
    for (std::uint32_t slot = SlotOf(Prefix, Index);; slot = (slot + 1) & kSlotMask) {
      const std::uint32_t entry = Slots[slot];
      // The key's bits cancel in the slot that holds the string, leaving its code.
      const std::uint32_t rest = entry ^ keyBits;
      if (rest <= kCodeMask || entry == kFree) {
        Free = slot;
        return rest;
      }
    }
  }

  // Adds the string that the last Find did not find (or FreeSlot's) in the slot it gave, before
  // any other string is added.
  void AddAt(std::uint32_t Free, std::uint16_t Prefix, std::uint8_t Index, std::uint16_t Code) {
    Slots[Free] = (KeyOf(Prefix, Index) << kCodeBits) | Code;
  }

  // The slot where AddAt can put the string Prefix followed by Index, which the table does not
  // hold; the table holds fewer than 4,096 strings.
  std::uint32_t FreeSlot(std::uint16_t Prefix, std::uint8_t Index) const {
    std::uint32_t slot = SlotOf(Prefix, Index);
    while (Slots[slot] != kFree) slot = (slot + 1) & kSlotMask;
    return slot;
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
  // The slot of a string is its prefix code spread over the slot bits, moved by a fixed random
  // offset of its last index. Nothing but a shift and an exclusive or stands between one
  // string's code and the next search, the chain that the encoder waits on at every index. For
  // one index the prefixes fall into different slots, and the offsets scatter the strings of
  // one prefix; on the corpus a search probes 1.04 to 1.08 slots on average, as with Fibonacci
  // hashing of the key, which takes a multiplication more. A slot made by laying the index
  // over the prefix bits ((Index << 6) ^ Prefix) put many strings of a photograph into the
  // same runs of slots (3.4 to 4.2 probes on average).
  static std::uint32_t SlotOf(std::uint16_t Prefix, std::uint8_t Index) {
    return (std::uint32_t{Prefix} << kPrefixShift) ^ kIndexOffsets[Index];
  }
  static constexpr unsigned kPrefixShift = std::countr_zero(kSlots) - kCodeBits;
  static constexpr std::array<std::uint32_t, 256> kIndexOffsets = StringSlotOffsets(kSlots - 1);

  std::array<std::uint32_t, kSlots> Slots;
};

}  // namespace snapdeck
