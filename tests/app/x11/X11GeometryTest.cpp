// The display-free arithmetic of the X11 back end: clipping, frame rectangles, lock variants
// and letter keysyms.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "app/x11/X11Geometry.h"

namespace snapdeck::x11 {
namespace {

TEST(ClipToScreen, KeepsThePartOnTheRootWindow) {
  const struct {
    std::int32_t x, y, w, h;
    std::optional<Area> expected;
  } cases[] = {
      {0, 0, 1920, 1080, Area{0, 0, 1920, 1080}},
      {10, 20, 30, 40, Area{10, 20, 30, 40}},
      {-5, -6, 10, 10, Area{0, 0, 5, 4}},
      {1910, 1075, 20, 20, Area{1910, 1075, 10, 5}},
      {-10, 0, 2000, 1, Area{0, 0, 1920, 1}},
      {1920, 0, 5, 5, std::nullopt},
      {0, -5, 5, 5, std::nullopt},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, std::nullopt},
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, std::nullopt},
      {-100, -100, INT32_MAX, INT32_MAX, Area{0, 0, 1920, 1080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                 std::to_string(c.h));
    EXPECT_EQ(ClipToScreen(c.x, c.y, c.w, c.h, 1920, 1080), c.expected);
  }
}

TEST(WindowRectangle, AddsFrameExtentsAndRemovesShadowMargins) {
  const Area client{100, 50, 400, 300};
  EXPECT_EQ(WindowRectangle(client, {}, {}), (ScreenRect{100, 50, 500, 350}));
  // A window manager that draws a frame around the client without reparenting it.
  EXPECT_EQ(WindowRectangle(client, {2, 3, 20, 4}, {}), (ScreenRect{98, 30, 503, 354}));
  // A client-side-decorated window with an invisible shadow of 10 to 26 pixels.
  EXPECT_EQ(WindowRectangle(client, {}, {10, 12, 8, 26}), (ScreenRect{110, 58, 488, 324}));
  // Margins wider than the window give an empty rectangle.
  EXPECT_EQ(WindowRectangle({0, 0, 10, 10}, {}, {8, 8, 8, 8}), (ScreenRect{8, 8, 8, 8}));
}

TEST(LockVariants, EveryLockCombinationOnce) {
  auto variants = LockVariants(0x04, 0x02, 0x10, 0x80);
  std::sort(variants.begin(), variants.end());
  EXPECT_EQ(variants, (std::vector<std::uint16_t>{0x04, 0x06, 0x14, 0x16, 0x84, 0x86, 0x94, 0x96}));
  // Scroll Lock mapped to no modifier, Num Lock sharing Caps Lock's mask.
  variants = LockVariants(0x08, 0x02, 0x02, 0);
  std::sort(variants.begin(), variants.end());
  EXPECT_EQ(variants, (std::vector<std::uint16_t>{0x08, 0x0A}));
}

TEST(LetterKeysym, LettersOnly) {
  EXPECT_EQ(LetterKeysym('A'), 0x61u);
  EXPECT_EQ(LetterKeysym('G'), 0x67u);
  EXPECT_EQ(LetterKeysym('Z'), 0x7Au);
  for (unsigned key : {0u, 64u, 91u, 97u, 0x147u}) EXPECT_EQ(LetterKeysym(key), 0u) << key;
}

}  // namespace
}  // namespace snapdeck::x11
