#pragma once
// The 8-slot colour cache of the true-colour row reader: runs of one colour and small repeating
// sets of colours are answered from the cache, so only a miss searches the colour table.

#include <array>
#include <cstdint>

namespace snapdeck {

class TGIFColorCache8 {
 public:
  static constexpr int Slots = 8;

  // The index of Key: from the cache, searching from the slot of the last hit or insertion
  // backwards (0 wraps to 7); on a miss from Search(Key), which is then stored in the slot
  // after the cursor.
  template <class SearchFn>
  std::uint8_t Lookup(std::uint32_t Key, SearchFn&& Search) {
    int j = cursor_;
    do {
      const TSlot& slot = slots_[static_cast<std::size_t>(j)];
      if (!slot.Used) break;
      if (slot.Key == Key) {
        cursor_ = j;
        return slot.Index;
      }
      j = (j + Slots - 1) % Slots;
    } while (j != cursor_);
    const std::uint8_t index = Search(Key);
    cursor_ = (cursor_ + 1) % Slots;
    slots_[static_cast<std::size_t>(cursor_)] = TSlot{true, Key, index};
    return index;
  }

 private:
  struct TSlot {
    bool Used = false;
    std::uint32_t Key = 0;
    std::uint8_t Index = 0;
  };
  std::array<TSlot, Slots> slots_{};
  int cursor_ = 0;
};

}  // namespace snapdeck
