// Bits per pixel of the fixed formats and the padded row size.

#include "platform/PixelFormat.h"

namespace snapdeck {

int BitsOfPixelFormat(TPixelFormat Format) {
  switch (Format) {
    case pf1bit:
      return 1;
    case pf4bit:
      return 4;
    case pf8bit:
      return 8;
    case pf15bit:
    case pf16bit:
      return 16;
    case pf24bit:
      return 24;
    case pf32bit:
      return 32;
    default:
      return 0;
  }
}

TPixelFormat PixelFormatOfBits(int Bits) {
  switch (Bits) {
    case 1:
      return pf1bit;
    case 4:
      return pf4bit;
    case 8:
      return pf8bit;
    case 16:
      return pf15bit;
    case 24:
      return pf24bit;
    case 32:
      return pf32bit;
    default:
      return pfCustom;
  }
}

std::uint64_t RowStride(std::uint64_t Width, unsigned Bits) {
  return (Width * Bits + 31) / 32 * 4;
}

}  // namespace snapdeck
