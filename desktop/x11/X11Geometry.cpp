// The display-free arithmetic of the X11 back end.

#include "desktop/x11/X11Geometry.h"

#include <algorithm>

namespace snapdeck::x11 {

TRect WindowRectangle(const TRect& Outer, const Extents& Frame, const Extents& Shadow) {
  const auto clamp = [](std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  const std::int64_t left = std::int64_t{Outer.Left} - Frame.Left + Shadow.Left;
  const std::int64_t top = std::int64_t{Outer.Top} - Frame.Top + Shadow.Top;
  std::int64_t right = std::int64_t{Outer.Right} + Frame.Right - Shadow.Right;
  std::int64_t bottom = std::int64_t{Outer.Bottom} + Frame.Bottom - Shadow.Bottom;
  // Margins wider than the window leave an empty rectangle, not a negative one.
  right = std::max(right, left);
  bottom = std::max(bottom, top);
  return {clamp(left), clamp(top), clamp(right), clamp(bottom)};
}

std::vector<std::uint16_t> LockVariants(std::uint16_t Modifiers, std::uint16_t CapsLock,
                                        std::uint16_t NumLock, std::uint16_t ScrollLock) {
  const std::uint16_t locks[] = {CapsLock, NumLock, ScrollLock};
  std::vector<std::uint16_t> variants;
  for (unsigned set = 0; set < 8; ++set) {
    std::uint16_t mask = Modifiers;
    for (unsigned i = 0; i < 3; ++i)
      if ((set >> i) & 1u) mask = std::uint16_t(mask | locks[i]);
    if (std::find(variants.begin(), variants.end(), mask) == variants.end())
      variants.push_back(mask);
  }
  return variants;
}

std::uint32_t LetterKeysym(unsigned VirtualKey) {
  // XK_a is 0x61, the letters follow in order.
  if (VirtualKey < 'A' || VirtualKey > 'Z') return 0;
  return 0x61u + (VirtualKey - 'A');
}

}  // namespace snapdeck::x11
