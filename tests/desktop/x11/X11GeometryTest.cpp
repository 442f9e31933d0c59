// The display-free arithmetic of the X11 back end: frame rectangles, lock variants and letter
// keysyms.

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/x11/X11Geometry.h"

namespace snapdeck::x11 {
namespace {

TEST(WindowRectangle, AddsFrameExtentsAndRemovesShadowMargins) {
  const TRect client = Bounds(100, 50, 400, 300);
  EXPECT_EQ(WindowRectangle(client, {}, {}), (TRect{100, 50, 500, 350}));
  // A window manager that draws a frame around the client without reparenting it.
  EXPECT_EQ(WindowRectangle(client, {2, 3, 20, 4}, {}), (TRect{98, 30, 503, 354}));
  // A client-side-decorated window with an invisible shadow of 10 to 26 pixels.
  EXPECT_EQ(WindowRectangle(client, {}, {10, 12, 8, 26}), (TRect{110, 58, 488, 324}));
  // Margins wider than the window give an empty rectangle.
  EXPECT_EQ(WindowRectangle(Bounds(0, 0, 10, 10), {}, {8, 8, 8, 8}), (TRect{8, 8, 8, 8}));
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
