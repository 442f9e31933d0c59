#pragma once
// Input of snapdeck-convert: a BMP file (any depth the bitmap's BMP output writes, bottom-up
// or top-down) or a binary PPM (P6, maxval 255), read into a bitmap.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/Bitmap.h"

namespace snapdeck {

// The largest width or height the tool accepts.
inline constexpr int kMaxInputSide = 65535;

// Reads the bytes of a BMP or PPM file into a new bitmap: a 24-bit DIB for a PPM, the
// file's own format for a BMP. Raises EInvalidGraphic with a text that says what is wrong
// (not a BMP or PPM file, truncated, maxval other than 255, a side over 65,535, ...) and
// EOutOfMemory for pixels that cannot be had.
std::unique_ptr<TBitmap> ReadInputImage(std::span<const std::uint8_t> Bytes);

// Turns Bitmap into what a capture on a screen of Bits per pixel (32, 24, 16 or 8) is: a
// device-dependent bitmap of the test screen device's format; at 8 bits every pixel takes
// the nearest colour of that device's palette.
void MakeCaptureOf(TBitmap& Bitmap, int Bits);

// ReadInputImage and MakeCaptureOf in one: a PPM goes straight into the capture's pixels.
std::unique_ptr<TBitmap> ReadCapture(std::span<const std::uint8_t> Bytes, int Bits);

}  // namespace snapdeck
