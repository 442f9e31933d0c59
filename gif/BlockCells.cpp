// The plain form of a block's cells and the choice between the forms.

#include "BlockCells.h"

#include "PixelRows.h"

namespace snapdeck {

void BlockCellsScalar(const std::uint8_t* P, std::uint16_t* Cells) {
  for (int i = 0; i < pixelrows::Block; ++i, P += 3) {
    Cells[i] = static_cast<std::uint16_t>(((P[0] >> 3) << 10) | ((P[1] >> 3) << 5) | (P[2] >> 3));
  }
}

TBlockCellsFn ChooseBlockCells() {
  static const TBlockCellsFn chosen = [] {
    const TBlockCellsFn fast = BlockCellsSSSE3();
    return fast != nullptr ? fast : &BlockCellsScalar;
  }();
  return chosen;
}

}  // namespace snapdeck
