#pragma once
// Colour lookups: each maps a colour to the index of a palette entry and that entry's colour.
// The fast lookup answers from a cache of 32,768 cells (5 bits a channel) that the palette seeds
// and the first colour looked up in an empty cell fills; the others compute the index directly.

#include <array>
#include <cstdint>
#include <span>

#include "RGBColor.h"
#include "platform/NearestColor.h"

namespace snapdeck {

class TColorLookup {
 public:
  TColorLookup() = default;
  TColorLookup(const TColorLookup&) = delete;
  TColorLookup& operator=(const TColorLookup&) = delete;
  virtual ~TColorLookup() = default;

  // Number of entries the lookup can return; 0 means it cannot be used.
  int ColorCount() const { return Count; }

  virtual std::uint8_t MapColor(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t& R2,
                                std::uint8_t& G2, std::uint8_t& B2) = 0;

  // Maps the Width pixels of a row of blue, green, red bytes to indices in D, in the direction
  // Step (+1: from column 0, -1: from the last column). AboveS and AboveD are the previous row and
  // its indices, or null. A colour once looked up always gets the same answer, so a pixel equal to
  // its predecessor or to the pixel above takes that pixel's index; every other pixel is looked
  // up in scan order, so the result is that of calling MapColor for each pixel in turn.
  virtual void MapRow(const std::uint8_t* S, std::uint8_t* D, int Width, int Step,
                      const std::uint8_t* AboveS, const std::uint8_t* AboveD);

 protected:
  int Count = 0;
};

class TFastColorLookup : public TColorLookup {
 public:
  static constexpr std::uint16_t EmptyCell = 0xFFFF;
  static constexpr int CellCount = 32768;

  // Copies up to 256 entries; each entry then seeds its own cell unless a lower entry has.
  explicit TFastColorLookup(std::span<const TRGBColor> Palette);

  static int CellOf(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
    return ((B >> 3) << 10) | ((G >> 3) << 5) | (R >> 3);
  }

  std::uint8_t MapColor(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t& R2,
                        std::uint8_t& G2, std::uint8_t& B2) override;
  void MapRow(const std::uint8_t* S, std::uint8_t* D, int Width, int Step,
              const std::uint8_t* AboveS, const std::uint8_t* AboveD) override;

  // The index of the entry nearest to a colour (sum of absolute differences, the lowest index
  // winning a tie), without the cache.
  std::uint8_t Nearest(std::uint8_t R, std::uint8_t G, std::uint8_t B) const;
  std::uint16_t Cell(int Index) const { return CellIndex[static_cast<std::size_t>(Index)]; }
  // Fills an empty cell with the entry that the first colour looked up in it would get, for
  // mappings that find those colours themselves.
  void SetCell(int Index, std::uint8_t Entry) {
    CellIndex[static_cast<std::size_t>(Index)] = Entry;
  }

 private:
  std::uint8_t Lookup(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
    std::uint16_t& cell = CellIndex[static_cast<std::size_t>(CellOf(R, G, B))];
    if (cell == EmptyCell) cell = Nearest(R, G, B);
    return static_cast<std::uint8_t>(cell);
  }
  // MapRow's walk, with BlockCells(P, Cells) for the cells of a whole block.
  template <class CellsFn>
  void MapBlocks(const CellsFn& BlockCells, const std::uint8_t* S, std::uint8_t* D, int Width,
                 int Step, const std::uint8_t* AboveS, const std::uint8_t* AboveD);
  void MapRowSSSE3(const std::uint8_t* S, std::uint8_t* D, int Width, int Step,
                   const std::uint8_t* AboveS, const std::uint8_t* AboveD);
  // Fills an empty cell with the entry nearest to the colour of the pixel at P (blue, green,
  // red), and returns it.
  [[gnu::noinline]] std::uint8_t FillCell(std::uint16_t Cell, const std::uint8_t* P);
  // The same for a pixel key: blue in the low byte, then green, then red.
  std::uint8_t LookupKey(std::uint32_t Key) {
    const std::uint32_t index = ((Key & 0xF8) << 7) | ((Key & 0xF800) >> 6) | ((Key >> 19) & 0x1F);
    const std::uint16_t cell = CellIndex[index];
    if (cell != EmptyCell) [[likely]]
      return static_cast<std::uint8_t>(cell);
    return Lookup(static_cast<std::uint8_t>(Key >> 16), static_cast<std::uint8_t>(Key >> 8),
                  static_cast<std::uint8_t>(Key));
  }

  std::array<TRGBColor, 256> PaletteCopy{};
  std::array<std::uint16_t, CellCount> CellIndex;
  TNearestColorTable Search;
};

// The 6 x 6 x 6 cube of multiples of 51.
class TNetscapeColorLookup : public TColorLookup {
 public:
  TNetscapeColorLookup() { Count = 216; }
  std::uint8_t MapColor(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t& R2,
                        std::uint8_t& G2, std::uint8_t& B2) override;
};

// 256 greys by luminance (77 R + 150 G + 29 B) / 256.
class TGrayScaleLookup : public TColorLookup {
 public:
  TGrayScaleLookup() { Count = 256; }
  std::uint8_t MapColor(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t& R2,
                        std::uint8_t& G2, std::uint8_t& B2) override;
};

// Black, or white for a luminance above half.
class TMonochromeLookup : public TColorLookup {
 public:
  TMonochromeLookup() { Count = 2; }
  std::uint8_t MapColor(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t& R2,
                        std::uint8_t& G2, std::uint8_t& B2) override;
};

}  // namespace snapdeck
