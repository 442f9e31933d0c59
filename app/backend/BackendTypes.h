#pragma once
// Plain values that the back-end interfaces pass: window identifiers, points and rectangles in
// root-window pixels, and the size of the screen. No window system types appear here.

#include <cstdint>

namespace snapdeck {

// A window of the X server (its XID); 0 is no window.
using WindowId = std::uint32_t;

struct ScreenPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// A rectangle by its corners, as GetWindowRect gives it: Right and Bottom lie just outside, so
// the width is Right - Left.
struct ScreenRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct ScreenSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

}  // namespace snapdeck
