#pragma once
// The comparison of a new frame with the one before: the smallest rectangle that holds every
// pixel whose colour changed. The frame before is kept as 24-bit colour words, the new one
// comes as rows of 4-byte pixels whose fourth byte is ignored.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "GIFAnimationBlocks.h"

namespace snapdeck {

inline constexpr std::uint32_t kColorMask = 0x00FFFFFF;

// The colour of the pixel at P: 0x00RRGGBB.
inline std::uint32_t PixelColor(const std::uint8_t* P) {
  std::uint32_t v;
  std::memcpy(&v, P, sizeof v);
  return v & kColorMask;
}

// The changed rectangle between Before (Width x Height colour words, rows without gaps) and
// the rows of Now; empty when no colour changed.
TGIFFrameRect FindChangedRect(const std::uint32_t* Before, const std::uint8_t* Now,
                              std::ptrdiff_t Stride, int Width, int Height);

}  // namespace snapdeck
