#pragma once
// The colour tables of an animation as it is written: the global table, which takes every new
// colour of the screen while it has room and is written into the file at the end, the exact
// table of one frame's colours, and the reduction of a frame of more colours to a palette.
// Colours are 24-bit keys 0x00RRGGBB, the low three bytes of a pixel word of blue, green, red.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "RGBColor.h"

namespace snapdeck {

// The global table. A cell per 24-bit colour holds its index plus one (zero: no entry); the
// cells are allocated zeroed by the system, so only the pages of colours in use take memory.
class TGIFGlobalColors {
 public:
  // Index 255 is the transparent index of every frame that uses the global table.
  static constexpr int Capacity = 255;
  static constexpr std::uint8_t TransparentIndex = 255;

  TGIFGlobalColors();

  // The entry of Color, or -1.
  int Find(std::uint32_t Color) const { return int{Cells.get()[Color]} - 1; }
  bool Full() const { return Count() == Capacity; }
  // Gives Color the next entry (the table must not be full and must not hold it yet).
  std::uint8_t Add(std::uint32_t Color);
  // Takes back the entries from Mark on.
  void Truncate(int Mark);
  int Count() const { return static_cast<int>(Colors.size()); }
  // The 256 entries as red, green, blue triplets; entries not given out are black.
  std::array<std::uint8_t, 768> Triplets() const;

 private:
  struct TFree {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t, TFree> Cells;
  std::vector<std::uint32_t> Colors;
};

// The distinct colours of one frame, up to 255, in an open-addressed hash table.
class TGIFFrameColors {
 public:
  static constexpr int Capacity = 255;

  TGIFFrameColors();
  void Clear();
  // The index of Color, given the next one when it is new; -1 once more than Capacity colours
  // would be needed.
  int Insert(std::uint32_t Color);
  int Count() const { return static_cast<int>(Colors.size()); }
  // The colours as red, green, blue triplets, in index order.
  std::vector<std::uint8_t> Triplets() const;

 private:
  static constexpr std::uint32_t Slots = 1024;
  static constexpr std::uint32_t Empty = 0xFFFFFFFF;
  std::array<std::uint32_t, Slots> Keys;
  std::array<std::uint8_t, Slots> Values{};
  std::vector<std::uint32_t> Used;
  std::vector<std::uint32_t> Colors;
};

// A palette of at most Colors entries for pixels of blue, green, red bytes, and each pixel's
// entry in it: the octree quantiser's palette and the nearest-entry lookup, without dithering.
// At least 16 bytes after the last pixel must be readable.
// Indices gets one entry per pixel; it and Cache (the nearest-entry cache, any size the first
// time) are kept by the caller from frame to frame, so that no frame allocates them anew.
struct TGIFReducedFrame {
  std::vector<TRGBColor> Palette;
  std::vector<std::uint8_t> Indices;
  std::vector<std::uint64_t> Cache;
};
void ReduceFramePixels(std::span<const std::uint8_t> Bgr, int Colors, TGIFReducedFrame& Out);

}  // namespace snapdeck
