// The SSSE3 form of a block's cells behind a function pointer, where the processor has SSSE3.

#include "BlockCellsSSSE3.h"

#include "BlockCells.h"

namespace snapdeck {

#if defined(SNAPDECK_BLOCK_CELLS_SSSE3)

namespace {

__attribute__((target("ssse3"))) void BlockCellsWithSSSE3(const std::uint8_t* P,
                                                          std::uint16_t* Cells) {
  blockcells::CellsWithSSSE3(P, Cells);
}

}  // namespace

TBlockCellsFn BlockCellsSSSE3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0 ? &BlockCellsWithSSSE3 : nullptr;
}

#else

TBlockCellsFn BlockCellsSSSE3() {
  return nullptr;
}

#endif

}  // namespace snapdeck
