#pragma once
// The geometry of the region selection, free of any window system: where the dotted rectangle
// and its size label go while the user drags, which pixels each dotted line covers, and which
// screen rectangle a release captures.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace snapdeck {

// One line of the rectangle: it covers From and stops short of To.
struct TLineSegment {
  TPoint From;
  TPoint To;
  friend bool operator==(const TLineSegment&, const TLineSegment&) = default;
};

// Everything the selection drawing needs for a drag from (StartX, StartY) to (EndX, EndY).
struct TSelectionDrawing {
  TRect Corners;
  std::vector<TLineSegment> Lines;  // in drawing order
  std::string Label;                // "R - L, B - T"
  TPoint LabelTopLeft;
};

// The smaller coordinate in each direction moves out by one pixel; on equal coordinates the
// end's coordinate is the one decremented.
TRect SelectionCorners(std::int32_t startX, std::int32_t startY, std::int32_t endX,
                       std::int32_t endY);

TSelectionDrawing PlanSelectionDrawing(std::int32_t startX, std::int32_t startY, std::int32_t endX,
                                       std::int32_t endY);

// The screen rectangle between the cursor positions at press and release, both corners
// included.
TRect SelectionGrabRect(TPoint press, TPoint release);

// Pen pattern of a dotted line, counted from a line's first pixel: dashes of DotOn pixels in
// the pen colour, then DotOff pixels in the background colour.
inline constexpr int DotOn = 3;
inline constexpr int DotOff = 3;

// The pixels a dotted line covers, each with whether it is a dot (pen) or a gap (background).
// The line runs from From and stops short of To, as a line primitive that leaves out its end
// point; only horizontal and vertical lines occur in the selection rectangle, and any other
// line is stepped along its longer axis.
struct TLinePixel {
  TPoint At;
  bool Dot = false;
};
std::vector<TLinePixel> DottedLinePixels(const TLineSegment& line);

}  // namespace snapdeck
