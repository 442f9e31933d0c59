// The colour lookups and the row mapping they share. The fast lookup's nearest-colour search
// is the platform's; the cells of a block of pixels are worked out by BlockCells.

#include "ColorLookup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "BlockCells.h"
#include "BlockCellsSSSE3.h"
#include "PixelRows.h"

namespace snapdeck {

namespace {

using pixelrows::Block;
using pixelrows::LoadPixel;
using pixelrows::LoadPixelWide;
using pixelrows::PixelsEqual;

// The row walk behind every MapRow: blocks equal to the block above are copied, and every other
// pixel goes to Map in scan order. Pixel is the step for one pixel.
template <class PixelFn>
void WalkRow(PixelFn&& Pixel, const std::uint8_t* S, std::uint8_t* D, int Width, int Step,
             const std::uint8_t* AboveS, const std::uint8_t* AboveD) {
  const int blocks = (Width + Block - 1) / Block;
  for (int k = 0; k < blocks; ++k) {
    const int first = (Step > 0 ? k : blocks - 1 - k) * Block;
    const int len = std::min(Block, Width - first);
    const std::ptrdiff_t at = 3 * std::ptrdiff_t{first};
    if (AboveS != nullptr && PixelsEqual(S + at, AboveS + at, len)) {
      std::memcpy(D + first, AboveD + first, static_cast<std::size_t>(len));
      continue;
    }
    if (Step > 0) {
      for (int x = first; x < first + len; ++x) Pixel(x);
    } else {
      for (int x = first + len - 1; x >= first; --x) Pixel(x);
    }
  }
}

}  // namespace

void TColorLookup::MapRow(const std::uint8_t* S, std::uint8_t* D, int Width, int Step,
                          const std::uint8_t* AboveS, const std::uint8_t* AboveD) {
  // A run of one colour is looked up once: the answer cannot change within it.
  std::uint32_t prev = 0xFFFFFFFFu;  // No pixel has this value.
  std::uint8_t prevIndex = 0;
  auto pixel = [&](std::ptrdiff_t x) {
    const std::uint8_t* p = S + 3 * x;
    const std::uint32_t c = LoadPixel(p);
    if (c != prev) {
      std::uint8_t r2, g2, b2;
      prevIndex = MapColor(p[2], p[1], p[0], r2, g2, b2);
      prev = c;
    }
    D[x] = prevIndex;
  };
  WalkRow(pixel, S, D, Width, Step, AboveS, AboveD);
}

TFastColorLookup::TFastColorLookup(std::span<const TRGBColor> Palette) {
  Count = static_cast<int>(std::min<std::size_t>(Palette.size(), 256));
  std::copy_n(Palette.begin(), Count, PaletteCopy.begin());
  CellIndex.fill(EmptyCell);
  for (int i = 0; i < Count; ++i) {
    const TRGBColor& c = PaletteCopy[static_cast<std::size_t>(i)];
    std::uint16_t& cell = CellIndex[static_cast<std::size_t>(CellOf(c.R, c.G, c.B))];
    if (cell == EmptyCell) cell = static_cast<std::uint16_t>(i);
    Search.Add(c.R, c.G, c.B);
  }
}

std::uint8_t TFastColorLookup::FillCell(std::uint16_t Cell, const std::uint8_t* P) {
  std::uint16_t& cell = CellIndex[Cell];
  cell = Nearest(P[2], P[1], P[0]);
  return static_cast<std::uint8_t>(cell);
}

std::uint8_t TFastColorLookup::Nearest(std::uint8_t R, std::uint8_t G, std::uint8_t B) const {
  return Search.Nearest(R, G, B);
}

std::uint8_t TFastColorLookup::MapColor(std::uint8_t R, std::uint8_t G, std::uint8_t B,
                                        std::uint8_t& R2, std::uint8_t& G2, std::uint8_t& B2) {
  const std::uint8_t index = Lookup(R, G, B);
  const TRGBColor& c = PaletteCopy[index];
  R2 = c.R;
  G2 = c.G;
  B2 = c.B;
  return index;
}

template <class CellsFn>
[[gnu::always_inline]] inline void TFastColorLookup::MapBlocks(const CellsFn& BlockCells,
                                                               const std::uint8_t* S,
                                                               std::uint8_t* D, int Width, int Step,
                                                               const std::uint8_t* AboveS,
                                                               const std::uint8_t* AboveD) {
  // Every pixel reads its cell: cheaper than testing for runs, whose ends are hard to predict.
  // The cells of each whole block are worked out at once; the pixels still read and fill their
  // cells one after another, in the walk's order. The last pixel of a row is read byte by byte,
  // since nothing may follow it.
  auto pixel = [&](std::ptrdiff_t x) {
    const std::uint8_t* p = S + 3 * x;
    D[x] = LookupKey(x + 1 < Width ? LoadPixelWide(p) : LoadPixel(p));
  };
  const int blocks = (Width + Block - 1) / Block;
  alignas(16) std::uint16_t cells[Block];
  for (int k = 0; k < blocks; ++k) {
    const int first = (Step > 0 ? k : blocks - 1 - k) * Block;
    const int len = std::min(Block, Width - first);
    const std::ptrdiff_t at = 3 * std::ptrdiff_t{first};
    const std::uint8_t* s = S + at;
    if (AboveS != nullptr && PixelsEqual(s, AboveS + at, len)) {
      std::memcpy(D + first, AboveD + first, static_cast<std::size_t>(len));
      continue;
    }
    if (len < Block) {
      if (Step > 0) {
        for (int x = first; x < first + len; ++x) pixel(x);
      } else {
        for (int x = first + len - 1; x >= first; --x) pixel(x);
      }
      continue;
    }
    BlockCells(s, cells);
    std::uint8_t* d = D + first;
    // Unrolled, with the rare search out of line: a pixel is two loads, a test and a store.
    auto map = [&](std::ptrdiff_t i) {
      const std::uint16_t cell = CellIndex[cells[i]];
      d[i] = cell != EmptyCell ? static_cast<std::uint8_t>(cell) : FillCell(cells[i], s + 3 * i);
    };
    if (Step > 0) {
#pragma GCC unroll 16
      for (int i = 0; i < Block; ++i) map(i);
    } else {
#pragma GCC unroll 16
      for (int i = Block - 1; i >= 0; --i) map(i);
    }
  }
}

namespace {

#if defined(SNAPDECK_BLOCK_CELLS_SSSE3)
struct TCellsWithSSSE3 {
  __attribute__((target("ssse3"))) void operator()(const std::uint8_t* P,
                                                   std::uint16_t* Cells) const {
    blockcells::CellsWithSSSE3(P, Cells);
  }
};
#endif

}  // namespace

void TFastColorLookup::MapRow(const std::uint8_t* S, std::uint8_t* D, int Width, int Step,
                              const std::uint8_t* AboveS, const std::uint8_t* AboveD) {
  // Where the processor has SSSE3, the cells of a block are worked out in the walk itself.
  static const bool ssse3 = BlockCellsSSSE3() != nullptr;
  if (ssse3) {
    MapRowSSSE3(S, D, Width, Step, AboveS, AboveD);
    return;
  }
  const TBlockCellsFn cells = ChooseBlockCells();
  MapBlocks([cells](const std::uint8_t* P, std::uint16_t* Cells) { cells(P, Cells); }, S, D, Width,
            Step, AboveS, AboveD);
}

#if defined(SNAPDECK_BLOCK_CELLS_SSSE3)
__attribute__((target("ssse3"))) void TFastColorLookup::MapRowSSSE3(const std::uint8_t* S,
                                                                    std::uint8_t* D, int Width,
                                                                    int Step,
                                                                    const std::uint8_t* AboveS,
                                                                    const std::uint8_t* AboveD) {
  MapBlocks(TCellsWithSSSE3{}, S, D, Width, Step, AboveS, AboveD);
}
#else
void TFastColorLookup::MapRowSSSE3(const std::uint8_t* S, std::uint8_t* D, int Width, int Step,
                                   const std::uint8_t* AboveS, const std::uint8_t* AboveD) {
  MapBlocks(ChooseBlockCells(), S, D, Width, Step, AboveS, AboveD);
}
#endif

std::uint8_t TNetscapeColorLookup::MapColor(std::uint8_t R, std::uint8_t G, std::uint8_t B,
                                            std::uint8_t& R2, std::uint8_t& G2, std::uint8_t& B2) {
  const int qr = (R + 3) / 51, qg = (G + 3) / 51, qb = (B + 3) / 51;
  R2 = static_cast<std::uint8_t>(51 * qr);
  G2 = static_cast<std::uint8_t>(51 * qg);
  B2 = static_cast<std::uint8_t>(51 * qb);
  return static_cast<std::uint8_t>(36 * qr + 6 * qg + qb);
}

std::uint8_t TGrayScaleLookup::MapColor(std::uint8_t R, std::uint8_t G, std::uint8_t B,
                                        std::uint8_t& R2, std::uint8_t& G2, std::uint8_t& B2) {
  const auto index = static_cast<std::uint8_t>((77 * R + 150 * G + 29 * B) >> 8);
  R2 = G2 = B2 = index;
  return index;
}

std::uint8_t TMonochromeLookup::MapColor(std::uint8_t R, std::uint8_t G, std::uint8_t B,
                                         std::uint8_t& R2, std::uint8_t& G2, std::uint8_t& B2) {
  const bool white = 77 * R + 150 * G + 29 * B > 32512;
  R2 = G2 = B2 = white ? 255 : 0;
  return white ? 1 : 0;
}

}  // namespace snapdeck
