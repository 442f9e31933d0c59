#pragma once
// One mark drawn over a capture: what kind it is, where it lies and how it looks, and the pure
// geometry of marks (the area a mark covers, hits, handles, moving and resizing). Positions are
// in the capture's pixels; nothing here draws.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace snapdeck {

enum MarkKind : std::uint8_t {
  mkArrow,
  mkLine,
  mkRectangle,
  mkEllipse,
  mkPen,
  mkHighlighter,
  mkText,
  mkCounter,
  mkBlur,
  mkPixelate,
};

// How text stays readable on any picture: an outline of the opposite brightness around each
// letter, or a solid box behind the text.
enum TextBacking : std::uint8_t {
  tbOutline,
  tbSolid,
};

struct MarkStyle {
  std::uint32_t Color = 0xFFE8202A;  // 0xAARRGGBB
  std::int32_t Width = 4;            // stroke width; the block size of a pixelation is 4 times it
  std::int32_t FontSize = 20;        // text and counters, in pixels
  bool Filled = false;               // arrow heads, rectangles and ellipses
  TextBacking Backing = tbOutline;
  friend bool operator==(const MarkStyle&, const MarkStyle&) = default;
};

// Points by kind:
// - arrow, line: the start and the end (the arrow's head sits at the end);
// - rectangle, ellipse, blur, pixelate: two opposite corners, in any order, of a box whose
//   Left/Top lie inside and Right/Bottom just outside;
// - pen, highlighter: the path as drawn, at least one point;
// - text: the top-left corner of the text; Extent is the size of the laid-out text, which the
//   side that knows the font measures;
// - counter: the centre of the badge.
struct Mark {
  std::uint32_t Id = 0;  // given by the model, never reused
  MarkKind Kind = mkRectangle;
  std::vector<TPoint> Points;
  MarkStyle Style;
  std::string Text;  // text marks
  TPoint Extent;     // text marks: width and height of the text
  int Number = 0;    // counters: 1, 2, 3 ... in the order of the list
  friend bool operator==(const Mark&, const Mark&) = default;
};

// The box two corners span, whatever their order.
TRect BoxOfCorners(TPoint A, TPoint B);

// The box the mark's own geometry spans, before its stroke: the corners' box, the path's, the
// text's, the badge's.
TRect ShapeBox(const Mark& M);

// Every pixel the mark can change when drawn, antialiasing, arrow heads and outlines included.
TRect CoveredArea(const Mark& M);

// The radius of a counter's badge for a font size.
int CounterRadius(int FontSize);
// The length of an arrow's head for a stroke width (its half-width is half of that).
int ArrowHeadLength(int Width);
// The margin of a text's outline or solid box around the laid-out text.
int TextPadding(int FontSize);

// The union of two rectangles; an empty one counts as nothing.
TRect UnionRect(const TRect& A, const TRect& B);

// Whether P lies on the mark, within Tolerance pixels of what it draws.
bool HitsMark(const Mark& M, TPoint P, int Tolerance);

// The handles that resize a mark: an arrow's or a line's two ends; the eight points of the box
// of rectangles, ellipses, redactions and free-hand paths (corners and edge middles clockwise
// from the top left); none for texts and counters, whose size is their font's.
std::vector<TPoint> HandlesOf(const Mark& M);

// The mark moved by (DX, DY).
Mark MovedMark(const Mark& M, int DX, int DY);

// The mark with handle Handle (an index into HandlesOf) dragged to To: an end of a line moves;
// a box handle moves its edges (a corner two, an edge middle one), and a path is scaled into
// the new box. nullopt for a handle the mark does not have.
std::optional<Mark> ResizedMark(const Mark& M, int Handle, TPoint To);

}  // namespace snapdeck
