#pragma once
// Pixel formats and handle kinds of a bitmap, and the row arithmetic shared by the bitmap, the
// BMP reader and writer and every row reader: rows are padded to a multiple of 4 bytes.

#include <cstdint>

namespace snapdeck {

// pfDevice: the pixels are in the screen device's own format (see ScreenDevice.h).
// pf15bit: 16-bit words 0RRRRRGGGGGBBBBB. pf16bit: 16-bit words RRRRRGGGGGGBBBBB.
// pf24bit: blue, green, red bytes. pf32bit: blue, green, red, unused.
// pfCustom: 16 or 32 bits per pixel with channel masks of their own (read from a BMP file).
// pf1bit, pf4bit, pf8bit: indices into the bitmap's palette, most significant bits first.
enum TPixelFormat : std::uint8_t {
  pfDevice = 0,
  pf1bit = 1,
  pf4bit = 2,
  pf8bit = 3,
  pf15bit = 4,
  pf16bit = 5,
  pf24bit = 6,
  pf32bit = 7,
  pfCustom = 8,
};

// bmDDB: device-dependent (in the screen device's format); bmDIB: device-independent.
enum TBitmapHandleType : std::uint8_t {
  bmDIB = 0,
  bmDDB = 1,
};

// Bits per pixel of a fixed format: 1, 4, 8, 16 (pf15bit and pf16bit), 24 or 32; 0 for
// pfDevice and pfCustom, whose width depends on the device or the masks.
int BitsOfPixelFormat(TPixelFormat Format);

// The fixed format of 1, 4, 8, 24 or 32 bits per pixel; 16 gives pf15bit (the BMP default).
// Any other value gives pfCustom.
TPixelFormat PixelFormatOfBits(int Bits);

// Bytes of one row of Width pixels at Bits per pixel, padded to a multiple of 4 bytes:
// ((Width x Bits + 31) div 32) x 4, computed in 64 bits. Width and Bits must not be negative.
std::uint64_t RowStride(std::uint64_t Width, unsigned Bits);

}  // namespace snapdeck
