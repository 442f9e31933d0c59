#pragma once
// Logical palettes: a value type of at most 256 entries (red, green, blue, flags) that stands in
// for a palette handle. Copying is CopyPalette, destruction is the release; an empty TPalette
// is "no palette". Also the platform's two fixed palettes: the default palette of 20 static
// colours and the 256-entry halftone palette.

#include <cstdint>
#include <span>
#include <vector>

namespace snapdeck {

struct TPaletteEntry {
  std::uint8_t peRed = 0;
  std::uint8_t peGreen = 0;
  std::uint8_t peBlue = 0;
  std::uint8_t peFlags = 0;
  friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

class TPalette {
 public:
  TPalette() = default;
  // Creates a palette from Entries (CreatePalette). More than 256 entries raise
  // EInvalidGraphic (kTooManyPaletteEntries).
  explicit TPalette(std::span<const TPaletteEntry> Entries);
  explicit TPalette(std::vector<TPaletteEntry> Entries);

  // Number of entries, 0 to 256 (GetObject on a palette).
  int Count() const { return int(entries_.size()); }
  bool IsEmpty() const { return entries_.empty(); }
  const std::vector<TPaletteEntry>& Entries() const { return entries_; }
  const TPaletteEntry& operator[](int Index) const { return entries_[std::size_t(Index)]; }

  // GetPaletteEntries: copies up to Count entries from Start into Out and returns how many were
  // copied (0 when Start is outside the palette).
  int GetEntries(int Start, int Count, TPaletteEntry* Out) const;

  friend bool operator==(const TPalette&, const TPalette&) = default;

 private:
  std::vector<TPaletteEntry> entries_;
};

// The default palette (GetStockObject(DEFAULT_PALETTE)): exactly these 20 static colours.
//   0 (0,0,0)        1 (128,0,0)      2 (0,128,0)      3 (128,128,0)    4 (0,0,128)
//   5 (128,0,128)    6 (0,128,128)    7 (192,192,192)  8 (192,220,192)  9 (166,202,240)
//  10 (255,251,240) 11 (160,160,164) 12 (128,128,128) 13 (255,0,0)     14 (0,255,0)
//  15 (255,255,0)   16 (0,0,255)     17 (255,0,255)   18 (0,255,255)   19 (255,255,255)
// Shared and read only; never released.
const TPalette& DefaultPalette();

// The halftone palette (CreateHalftonePalette), 256 entries, the same on every display:
//   0..9     entries 0..9 of the default palette;
//   10..225  a 6 x 6 x 6 colour cube, index 10 + 36 r + 6 g + b, each channel 51 x level
//            (so 0, 51, 102, 153, 204, 255), red the slowest;
//   226..245 twenty grays, entry 226 + i has (i + 1) x 12 on each channel (12 .. 240);
//   246..255 entries 10..19 of the default palette.
TPalette CreateHalftonePalette();

}  // namespace snapdeck
