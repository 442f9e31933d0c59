#pragma once
// Blur and pixelation that hide for good: the pixels they leave inside a box are computed from
// the pixels around the box and from the box itself, never from the pixels inside it, so that
// nothing of what was there can be read back.

#include <cstddef>
#include <cstdint>

#include "platform/Geometry.h"

namespace snapdeck {

enum RedactionKind : std::uint8_t {
  rkBlur,
  rkPixelate,
};

// Rows of 32-bit pixels: blue, green and red in the first three bytes of each, the fourth
// unused; row Y starts Y * Stride bytes after Data.
struct PixelRows32 {
  std::uint8_t* Data = nullptr;
  int Width = 0;
  int Height = 0;
  std::size_t Stride = 0;
};

// How far out from each edge of the box the colours around it are taken.
inline constexpr int kRedactionBand = 6;

// Fills the part of Box that lies in the image. The colours along each edge come from a band
// of kRedactionBand pixels just outside it, smoothed along the edge; each pixel inside gets
// the edges' colours weighted by the inverse square of its distance to each edge that has
// pixels beyond it, so the fill runs smoothly from every edge to the others (a box that
// covers the whole image gets a plain grey). A pixelation then gives each square block of
// BlockSize pixels, counted from the box's top-left corner, the colour of that fill at the
// block's centre, shaded a little by a pattern that depends only on the block's place in the
// box. The fourth byte of every pixel filled is set to FourthByte.
void Redact(PixelRows32 Image, const TRect& Box, RedactionKind Kind, int BlockSize,
            std::uint8_t FourthByte);

}  // namespace snapdeck
