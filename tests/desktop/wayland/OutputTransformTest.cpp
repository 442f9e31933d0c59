// The eight output transforms undone on a 3 x 2 copy: the size turns with the odd ones, and
// each pixel lands where the user sees it (the turns as sway and grim show them).

#include <gtest/gtest.h>

#include "desktop/wayland/OutputTransform.h"
#include "desktop/wayland/WlrScreenCopy.h"

namespace snapdeck {
namespace {

TEST(OutputTransform, EachTransformIsUndone) {
  // The buffer 1 2 3 over 4 5 6. Undoing 90 turns it clockwise, 270 the other way round; the
  // flipped ones mirror it too.
  const WaylandFrame buffer{3, 2, {1, 2, 3, 4, 5, 6}};
  struct Case {
    std::int32_t Transform;
    std::int32_t Width;
    std::vector<std::uint32_t> Shown;
  };
  const Case cases[] = {
      {0, 3, {1, 2, 3, 4, 5, 6}}, {1, 2, {4, 1, 5, 2, 6, 3}}, {2, 3, {6, 5, 4, 3, 2, 1}},
      {3, 2, {3, 6, 2, 5, 1, 4}}, {4, 3, {3, 2, 1, 6, 5, 4}}, {5, 2, {1, 4, 2, 5, 3, 6}},
      {6, 3, {4, 5, 6, 1, 2, 3}}, {7, 2, {6, 3, 5, 2, 4, 1}}, {9, 3, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Transform);
    const WaylandFrame shown = OrientFrame(buffer, c.Transform);
    EXPECT_EQ(shown.Width, c.Width);
    EXPECT_EQ(shown.Height, 6 / c.Width);
    EXPECT_EQ(shown.Pixels, c.Shown);
  }
}

}  // namespace
}  // namespace snapdeck
