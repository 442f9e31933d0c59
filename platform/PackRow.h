#pragma once
// The fast form of packing 32-bit pixels (blue, green, red, unused byte) into 3-byte ones.

#include <cstdint>

namespace snapdeck {

// Packs the first pixels of In (a multiple of 16, at most Width) into Out, 3 bytes each, and
// returns how many; 0 where the processor lacks SSSE3. Out may be In itself or lie before it:
// each block of pixels is read before any of it is written.
int PackBGRXBlocks(const std::uint8_t* In, int Width, std::uint8_t* Out);

}  // namespace snapdeck
