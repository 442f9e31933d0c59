#pragma once
// Rows of 3-byte pixels (a PPM's red, green, blue, or a BMP's blue, green, red) made into the
// rows of a capture: blue, green, red, and a 0 byte at 4 bytes a pixel.

#include <cstdint>

namespace snapdeck {

// Writes Width pixels of Step (3 or 4) bytes to Out from Width pixels of 3 bytes at In, red
// first when RedFirst. In and Out do not overlap. With SSSE3 (chosen at run time) four or five
// pixels go at a time; the last few and other processors take WidenRowScalar.
void WidenRow(const std::uint8_t* In, std::uint8_t* Out, int Width, bool RedFirst, int Step);

// The same one pixel at a time, on every processor.
void WidenRowScalar(const std::uint8_t* In, std::uint8_t* Out, int Width, bool RedFirst, int Step);

}  // namespace snapdeck
