// Corners, lines, label and capture rectangle of a drag.

#include <gtest/gtest.h>

#include "app/capture/OverlayGeometry.h"

namespace snapdeck {
namespace {

TEST(OverlayGeometry, DragsGiveTheirCornersLabelAndCapture) {
  struct Case {
    const char* name;
    TPoint start, end;
    TRect corners;
    const char* label;
    TPoint labelAt;
    TRect grab;
  };
  const Case cases[] = {
      {"down right",
       {100, 100},
       {219, 179},
       {99, 99, 219, 179},
       "120, 80",
       {224, 167},
       Bounds(100, 100, 120, 80)},
      {"up left",
       {219, 179},
       {100, 100},
       {219, 179, 99, 99},
       "-120, -80",
       {104, 87},
       Bounds(100, 100, 120, 80)},
      {"vertical", {50, 10}, {50, 40}, {50, 9, 49, 40}, "-1, 31", {54, 28}, Bounds(50, 10, 1, 31)},
      {"no move", {7, 7}, {7, 7}, {7, 7, 6, 6}, "-1, -1", {11, -6}, Bounds(7, 7, 1, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = PlanSelectionDrawing(c.start.X, c.start.Y, c.end.X, c.end.Y);
    EXPECT_EQ(d.Corners, c.corners);
    EXPECT_EQ(d.Label, c.label);
    EXPECT_EQ(d.LabelTopLeft, c.labelAt);
    EXPECT_EQ(SelectionGrabRect(c.start, c.end), c.grab);
  }
}

TEST(OverlayGeometry, LinesRunInOrderAndLeaveOutTheirEndPoints) {
  const auto d = PlanSelectionDrawing(100, 100, 219, 179);
  const std::vector<TLineSegment> lines = {{{99, 99}, {219, 99}},
                                           {{99, 99}, {99, 179}},
                                           {{219, 179}, {99, 179}},
                                           {{219, 179}, {219, 99}}};
  EXPECT_EQ(d.Lines, lines);

  const auto top = DottedLinePixels(d.Lines[0]);
  ASSERT_EQ(top.size(), 120u);
  EXPECT_EQ(top.front().At, (TPoint{99, 99}));
  EXPECT_EQ(top.back().At, (TPoint{218, 99}));
  const auto up = DottedLinePixels(d.Lines[3]);
  ASSERT_EQ(up.size(), 80u);
  EXPECT_EQ(up.front().At, (TPoint{219, 179}));
  EXPECT_EQ(up.back().At, (TPoint{219, 100}));
  // Corners (219, 99) and (99, 179) are end points of both their lines: nobody paints them.
  for (const auto& line : d.Lines) {
    for (const auto& p : DottedLinePixels(line)) {
      EXPECT_NE(p.At, (TPoint{219, 99}));
      EXPECT_NE(p.At, (TPoint{99, 179}));
    }
  }
}

TEST(OverlayGeometry, DotsRepeatFromEachLinesFirstPixel) {
  const auto pixels = DottedLinePixels({{10, 5}, {0, 5}});
  std::string pattern;
  for (const auto& p : pixels) pattern += p.Dot ? '#' : '.';
  EXPECT_EQ(pattern, "###...###.");
  EXPECT_EQ(pixels.front().At, (TPoint{10, 5}));
  EXPECT_EQ(pixels.back().At, (TPoint{1, 5}));
  EXPECT_TRUE(DottedLinePixels({{3, 3}, {3, 3}}).empty());
}

}  // namespace
}  // namespace snapdeck
