#pragma once
// Plain values that the back-end interfaces pass: window identifiers and the size of the
// screen; points and rectangles (in the units of the desktop's layout) are the platform's TPoint
// and TRect.
// No window system types appear here.

#include <cstdint>

#include "platform/Geometry.h"

namespace snapdeck {

// A top-level window, by the number the back end knows it by (the toolkit's native window id of
// the program's own windows); 0 is no window.
using WindowId = std::uint32_t;

struct ScreenSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

}  // namespace snapdeck
