// Clipping of rectangles given by position and size.

#include "platform/Geometry.h"

#include <algorithm>

namespace snapdeck {

std::optional<TRect> ClipBounds(std::int32_t X, std::int32_t Y, std::int32_t Width,
                                std::int32_t Height, const TRect& Area) {
  const std::int64_t left = std::max<std::int64_t>(X, Area.Left);
  const std::int64_t top = std::max<std::int64_t>(Y, Area.Top);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{X} + Width, Area.Right);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{Y} + Height, Area.Bottom);
  if (right <= left || bottom <= top) return std::nullopt;
  return TRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
               static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
}

}  // namespace snapdeck
