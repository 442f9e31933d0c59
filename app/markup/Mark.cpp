// The geometry of marks: the boxes they span and cover, hits, handles, and the marks a move
// or a resize makes of them.

#include "app/markup/Mark.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace snapdeck {

namespace {

TRect Inflated(const TRect& R, int By) {
  return {R.Left - By, R.Top - By, R.Right + By, R.Bottom + By};
}

bool IsBoxKind(MarkKind Kind) {
  return Kind == mkRectangle || Kind == mkEllipse || Kind == mkBlur || Kind == mkPixelate;
}

bool IsPathKind(MarkKind Kind) {
  return Kind == mkPen || Kind == mkHighlighter;
}

bool IsSegmentKind(MarkKind Kind) {
  return Kind == mkArrow || Kind == mkLine;
}

bool Inside(const TRect& R, TPoint P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

double DistanceToSegment(TPoint P, TPoint A, TPoint B) {
  const double dx = B.X - A.X;
  const double dy = B.Y - A.Y;
  const double length2 = dx * dx + dy * dy;
  double t = 0;
  if (length2 > 0) t = std::clamp(((P.X - A.X) * dx + (P.Y - A.Y) * dy) / length2, 0.0, 1.0);
  const double ex = A.X + t * dx - P.X;
  const double ey = A.Y + t * dy - P.Y;
  return std::sqrt(ex * ex + ey * ey);
}

bool NearPath(const std::vector<TPoint>& Points, TPoint P, double Reach) {
  if (Points.size() == 1) return DistanceToSegment(P, Points[0], Points[0]) <= Reach;
  for (std::size_t i = 1; i < Points.size(); ++i) {
    if (DistanceToSegment(P, Points[i - 1], Points[i]) <= Reach) return true;
  }
  return false;
}

// One coordinate of a path point carried from the span [From0, From1) into [To0, To1).
std::int32_t Rescale(std::int32_t V, std::int32_t From0, std::int32_t From1, std::int32_t To0,
                     std::int32_t To1) {
  if (From1 - From0 <= 1) return To0;
  const double t = double(V - From0) / double(From1 - 1 - From0);
  return To0 + static_cast<std::int32_t>(std::lround(t * double(To1 - 1 - To0)));
}

}  // namespace

TRect BoxOfCorners(TPoint A, TPoint B) {
  return {std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}

int CounterRadius(int FontSize) {
  return std::max(6, FontSize * 3 / 4 + 2);
}

int ArrowHeadLength(int Width) {
  return std::max(10, 3 * Width + 6);
}

int TextPadding(int FontSize) {
  return std::max(2, FontSize / 5);
}

TRect ShapeBox(const Mark& M) {
  if (M.Points.empty()) return {};
  const TPoint first = M.Points.front();
  switch (M.Kind) {
    case mkText:
      return {first.X, first.Y, first.X + M.Extent.X, first.Y + M.Extent.Y};
    case mkCounter: {
      const int r = CounterRadius(M.Style.FontSize);
      return {first.X - r, first.Y - r, first.X + r, first.Y + r};
    }
    default:
      break;
  }
  if (IsBoxKind(M.Kind)) return BoxOfCorners(first, M.Points.back());
  // Segments and paths: the box of their points, each point a pixel.
  TRect box{first.X, first.Y, first.X + 1, first.Y + 1};
  for (const TPoint& p : M.Points) {
    box.Left = std::min(box.Left, p.X);
    box.Top = std::min(box.Top, p.Y);
    box.Right = std::max(box.Right, p.X + 1);
    box.Bottom = std::max(box.Bottom, p.Y + 1);
  }
  return box;
}

TRect CoveredArea(const Mark& M) {
  const TRect shape = ShapeBox(M);
  const int width = std::max(1, M.Style.Width);
  switch (M.Kind) {
    case mkArrow:
      return Inflated(shape, ArrowHeadLength(width) + width + 2);
    case mkLine:
    case mkPen:
    case mkRectangle:
    case mkEllipse:
      return Inflated(shape, width / 2 + 2);
    case mkHighlighter:
      return Inflated(shape, 2 * width + 2);
    case mkText:
      return Inflated(shape, TextPadding(M.Style.FontSize) + 2);
    case mkCounter:
      return Inflated(shape, 2);
    case mkBlur:
    case mkPixelate:
      return shape;
  }
  return shape;
}

TRect UnionRect(const TRect& A, const TRect& B) {
  if (A.IsEmpty()) return B;
  if (B.IsEmpty()) return A;
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
          std::max(A.Bottom, B.Bottom)};
}

bool HitsMark(const Mark& M, TPoint P, int Tolerance) {
  if (M.Points.empty()) return false;
  const double reach = std::max(1, M.Style.Width) / 2.0 + Tolerance;
  switch (M.Kind) {
    case mkArrow:
    case mkLine:
      return DistanceToSegment(P, M.Points.front(), M.Points.back()) <= reach;
    case mkPen:
      return NearPath(M.Points, P, reach);
    case mkHighlighter:
      return NearPath(M.Points, P, reach + M.Style.Width);
    case mkRectangle:
    case mkEllipse:
    case mkBlur:
    case mkPixelate:
    case mkText:
    case mkCounter:
      // A box counts where it is drawn and inside it: an outlined box is picked by its inside
      // too, so that a thin frame is not hard to hit.
      return Inside(Inflated(ShapeBox(M), Tolerance), P);
  }
  return false;
}

std::vector<TPoint> HandlesOf(const Mark& M) {
  if (M.Points.empty()) return {};
  if (IsSegmentKind(M.Kind)) return {M.Points.front(), M.Points.back()};
  if (!IsBoxKind(M.Kind) && !IsPathKind(M.Kind)) return {};
  const TRect b = ShapeBox(M);
  const int midX = (b.Left + b.Right) / 2;
  const int midY = (b.Top + b.Bottom) / 2;
  return {{b.Left, b.Top},     {midX, b.Top},    {b.Right, b.Top},   {b.Right, midY},
          {b.Right, b.Bottom}, {midX, b.Bottom}, {b.Left, b.Bottom}, {b.Left, midY}};
}

Mark MovedMark(const Mark& M, int DX, int DY) {
  Mark moved = M;
  for (TPoint& p : moved.Points) {
    p.X += DX;
    p.Y += DY;
  }
  return moved;
}

std::optional<Mark> ResizedMark(const Mark& M, int Handle, TPoint To) {
  const std::vector<TPoint> handles = HandlesOf(M);
  if (Handle < 0 || std::size_t(Handle) >= handles.size()) return std::nullopt;
  Mark resized = M;
  if (IsSegmentKind(M.Kind)) {
    (Handle == 0 ? resized.Points.front() : resized.Points.back()) = To;
    return resized;
  }
  // Handles clockwise from the top left: which edges each one moves.
  const bool left = Handle == 0 || Handle == 6 || Handle == 7;
  const bool right = Handle >= 2 && Handle <= 4;
  const bool top = Handle <= 2;
  const bool bottom = Handle >= 4 && Handle <= 6;
  const TRect old = ShapeBox(M);
  TRect box = old;
  if (left) box.Left = To.X;
  if (right) box.Right = To.X;
  if (top) box.Top = To.Y;
  if (bottom) box.Bottom = To.Y;
  // Dragging an edge past the opposite one turns the box over.
  const TRect fresh = BoxOfCorners({box.Left, box.Top}, {box.Right, box.Bottom});
  if (IsBoxKind(M.Kind)) {
    resized.Points = {fresh.TopLeft(), {fresh.Right, fresh.Bottom}};
    return resized;
  }
  // A path keeps its shape, stretched into the new box; a path box counts its last pixel.
  const TRect target{fresh.Left, fresh.Top, std::max(fresh.Right, fresh.Left + 1),
                     std::max(fresh.Bottom, fresh.Top + 1)};
  for (TPoint& p : resized.Points) {
    p.X = Rescale(p.X, old.Left, old.Right, target.Left, target.Right);
    p.Y = Rescale(p.Y, old.Top, old.Bottom, target.Top, target.Bottom);
  }
  return resized;
}

}  // namespace snapdeck
