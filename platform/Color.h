#pragma once
// Colour values as the program passes them around: TColor is 0x00BBGGRR, red in the low byte.

#include <cstdint>

namespace snapdeck {

using TColor = std::uint32_t;

// "No colour", e.g. the GIF image's default backdrop.
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor RGB(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16);
}
constexpr std::uint8_t GetRValue(TColor C) {
  return std::uint8_t(C & 0xFF);
}
constexpr std::uint8_t GetGValue(TColor C) {
  return std::uint8_t((C >> 8) & 0xFF);
}
constexpr std::uint8_t GetBValue(TColor C) {
  return std::uint8_t((C >> 16) & 0xFF);
}

}  // namespace snapdeck
