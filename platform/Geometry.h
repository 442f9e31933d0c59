#pragma once
// Points and rectangles in pixels, the one rectangle type of the whole program: the rectangle
// a graphic reports as changed, a window's rectangle on the screen, a monitor, the part of
// the screen to grab, the selection's corners.

#include <cstdint>
#include <optional>

namespace snapdeck {

struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A rectangle by its corners: Left and Top lie inside, Right and Bottom just outside, so the
// width is Right - Left. A rectangle whose Right is not beyond its Left (or Bottom beyond its
// Top) holds no pixel. The corners may be in any order where a rectangle only describes a
// line pair (the selection's corners); Width and Height are then 0 or negative.
struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;

  constexpr std::int32_t Width() const { return Right - Left; }
  constexpr std::int32_t Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  constexpr TPoint TopLeft() const { return {Left, Top}; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// The Width x Height rectangle whose top-left pixel is (X, Y).
constexpr TRect Bounds(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height) {
  return {X, Y, X + Width, Y + Height};
}

// The part of the Width x Height rectangle at (X, Y) that lies within Area; nullopt when no
// pixel of it does. Computed in 64 bits, so no position or size of 32 bits overflows: the
// result lies within Area, so it fits.
std::optional<TRect> ClipBounds(std::int32_t X, std::int32_t Y, std::int32_t Width,
                                std::int32_t Height, const TRect& Area);

// Whether every pixel of Inner lies within Outer (an empty Inner lies nowhere).
constexpr bool ContainsRect(const TRect& Outer, const TRect& Inner) {
  return !Inner.IsEmpty() && Inner.Left >= Outer.Left && Inner.Top >= Outer.Top &&
         Inner.Right <= Outer.Right && Inner.Bottom <= Outer.Bottom;
}

}  // namespace snapdeck
