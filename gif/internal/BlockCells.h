#pragma once
// The lookup cells of a block of 16 pixels at once, for the fast colour lookup's row mapping:
// a plain form and an SSSE3 form, chosen once at run time by what the processor has.

#include <cstdint>

namespace snapdeck {

// Writes to Cells the cell (TFastColorLookup::CellOf) of each of the 16 pixels of blue, green,
// red bytes at P.
using TBlockCellsFn = void (*)(const std::uint8_t* P, std::uint16_t* Cells);

void BlockCellsScalar(const std::uint8_t* P, std::uint16_t* Cells);
// Null where it is not built or the processor lacks SSSE3.
TBlockCellsFn BlockCellsSSSE3();
// The SSSE3 form where it can run, otherwise the plain one. The features are asked for at the
// first call, after their detection has surely run (a static initialiser could precede it).
TBlockCellsFn ChooseBlockCells();

}  // namespace snapdeck
