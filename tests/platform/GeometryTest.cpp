// Rectangles: clipping a position and size to an area, and containment.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/Geometry.h"

namespace snapdeck {
namespace {

TEST(Geometry, ClipBoundsKeepsThePartWithinTheArea) {
  const TRect screen{0, 0, 1920, 1080};
  // A monitor right of another one, as RandR places it.
  const TRect right{1920, 0, 3200, 1024};
  const struct {
    std::int32_t x, y, w, h;
    TRect area;
    std::optional<TRect> expected;
  } cases[] = {
      {0, 0, 1920, 1080, screen, Bounds(0, 0, 1920, 1080)},
      {10, 20, 30, 40, screen, Bounds(10, 20, 30, 40)},
      {-5, -6, 10, 10, screen, Bounds(0, 0, 5, 4)},
      {1910, 1075, 20, 20, screen, Bounds(1910, 1075, 10, 5)},
      {-10, 0, 2000, 1, screen, Bounds(0, 0, 1920, 1)},
      {1920, 0, 5, 5, screen, std::nullopt},
      {0, -5, 5, 5, screen, std::nullopt},
      {5, 5, 0, 5, screen, std::nullopt},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, screen, std::nullopt},
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, screen, std::nullopt},
      {-100, -100, INT32_MAX, INT32_MAX, screen, Bounds(0, 0, 1920, 1080)},
      {1900, 10, 100, 20, right, Bounds(1920, 10, 80, 20)},
      {0, 0, 1920, 1080, right, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                 std::to_string(c.h));
    EXPECT_EQ(ClipBounds(c.x, c.y, c.w, c.h, c.area), c.expected);
  }
}

TEST(Geometry, ContainsRectNeedsEveryPixelInside) {
  const TRect monitor{1920, 0, 3200, 1024};
  EXPECT_TRUE(ContainsRect(monitor, monitor));
  EXPECT_TRUE(ContainsRect(monitor, Bounds(1920, 0, 1, 1)));
  EXPECT_TRUE(ContainsRect(monitor, Bounds(3199, 1023, 1, 1)));
  EXPECT_FALSE(ContainsRect(monitor, Bounds(3199, 1023, 2, 1)));
  EXPECT_FALSE(ContainsRect(monitor, Bounds(1919, 0, 10, 10)));
  EXPECT_FALSE(ContainsRect(monitor, Bounds(2000, 10, 0, 10)));
}

}  // namespace
}  // namespace snapdeck
