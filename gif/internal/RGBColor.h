#pragma once
// A palette colour as the colour reduction handles it: red, green and blue bytes.

#include <cstdint>

namespace snapdeck {

struct TRGBColor {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  friend bool operator==(const TRGBColor&, const TRGBColor&) = default;
};

}  // namespace snapdeck
