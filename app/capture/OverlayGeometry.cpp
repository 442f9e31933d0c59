// Corners, lines, label and capture rectangle of the region selection.

#include "app/capture/OverlayGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace snapdeck {

TRect SelectionCorners(std::int32_t startX, std::int32_t startY, std::int32_t endX,
                       std::int32_t endY) {
  TRect c{startX, startY, endX, endY};
  if (startX < endX) {
    c.Left = startX - 1;
  } else {
    c.Right = endX - 1;
  }
  if (startY < endY) {
    c.Top = startY - 1;
  } else {
    c.Bottom = endY - 1;
  }
  return c;
}

TSelectionDrawing PlanSelectionDrawing(std::int32_t startX, std::int32_t startY, std::int32_t endX,
                                       std::int32_t endY) {
  TSelectionDrawing d;
  d.Corners = SelectionCorners(startX, startY, endX, endY);
  const auto [l, t, r, b] = d.Corners;
  d.Lines = {
      {{l, t}, {r, t}},
      {{l, t}, {l, b}},
      {{r, b}, {l, b}},
      {{r, b}, {r, t}},
  };
  // 64-bit differences: a drag cannot overflow, but the label must not wrap either way.
  d.Label = std::to_string(static_cast<std::int64_t>(r) - l) + ", " +
            std::to_string(static_cast<std::int64_t>(b) - t);
  d.LabelTopLeft = {r + 5, b - 12};
  return d;
}

TRect SelectionGrabRect(TPoint press, TPoint release) {
  return {std::min(press.X, release.X), std::min(press.Y, release.Y),
          std::max(press.X, release.X) + 1, std::max(press.Y, release.Y) + 1};
}

namespace {

// Nearest integer to num / den for den > 0, halves away from zero.
std::int64_t RoundedQuotient(std::int64_t num, std::int64_t den) {
  return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

}  // namespace

std::vector<TLinePixel> DottedLinePixels(const TLineSegment& line) {
  const std::int64_t dx = static_cast<std::int64_t>(line.To.X) - line.From.X;
  const std::int64_t dy = static_cast<std::int64_t>(line.To.Y) - line.From.Y;
  const std::int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
  std::vector<TLinePixel> pixels;
  pixels.reserve(static_cast<std::size_t>(steps));
  for (std::int64_t i = 0; i < steps; ++i) {
    const auto x = static_cast<std::int32_t>(line.From.X + RoundedQuotient(dx * i, steps));
    const auto y = static_cast<std::int32_t>(line.From.Y + RoundedQuotient(dy * i, steps));
    pixels.push_back({{x, y}, (i % (DotOn + DotOff)) < DotOn});
  }
  return pixels;
}

}  // namespace snapdeck
