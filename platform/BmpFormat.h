#pragma once
// The BMP file format of the bitmap's stream I/O. Private to the platform layer.

#include "platform/BitmapImage.h"
#include "platform/Stream.h"

namespace snapdeck {

// Writes Image as a whole BMP file from the stream's position: nothing for an empty image.
void WriteBmp(const TBitmapImage& Image, TStream& Stream);
// The largest width or height the reader takes: no screen is larger, and a GIF frame's sides
// are 16-bit numbers.
inline constexpr int kMaxBmpSide = 65535;

// Reads one BMP file from the stream's position into a new device-independent image; raises
// EInvalidGraphic (kBitmapInvalid with the reason) for a truncated or inconsistent file, for a
// side of 0 or above kMaxBmpSide and for colour indices beyond the file's colour table. Reads
// an empty image from a stream that has no bytes left.
TBitmapImage ReadBmp(TStream& Stream);

}  // namespace snapdeck
