// The rounding of layout units to capture pixels, and the nearest-neighbour placing of a
// picture into a capture through a table of source columns.

#include "desktop/PixelDensity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Bitmap.h"

namespace snapdeck {

namespace {

// For each capture pixel From <= i < To (clipped to 0 .. Limit), the source pixel under its
// centre, where the source's Count pixels span the capture pixels Begin .. End.
struct TSpan {
  std::int64_t From = 0;
  std::int64_t To = 0;
  std::vector<std::int32_t> Source;
};

TSpan SourceSpan(std::int64_t Begin, std::int64_t End, std::int32_t Count, std::int64_t Limit) {
  TSpan span;
  span.From = std::max<std::int64_t>(Begin, 0);
  span.To = std::min<std::int64_t>(End, Limit);
  if (span.From >= span.To || Count <= 0) {
    span.To = span.From;
    return span;
  }
  const std::int64_t length = End - Begin;
  span.Source.reserve(std::size_t(span.To - span.From));
  for (std::int64_t i = span.From; i < span.To; ++i) {
    const std::int64_t source = ((2 * (i - Begin) + 1) * Count) / (2 * length);
    span.Source.push_back(std::int32_t(std::clamp<std::int64_t>(source, 0, Count - 1)));
  }
  return span;
}

}  // namespace

std::int64_t ScaledOffset(std::int64_t Units, double Scale) {
  return std::llround(double(Units) * Scale);
}

ScreenSize ScaledSize(std::int32_t Width, std::int32_t Height, double Scale) {
  const auto side = [Scale](std::int32_t Units) {
    if (Units <= 0) return Units;
    return std::int32_t(std::clamp<std::int64_t>(ScaledOffset(Units, Scale), 1, INT32_MAX));
  };
  return {side(Width), side(Height)};
}

void DrawPlaced(const TPlacedPicture& Source, const TRect& Rect, double Scale, TBitmap& Target) {
  if (Source.Pixels == nullptr || Source.Width <= 0 || Source.Height <= 0) return;
  const TSpan columns = SourceSpan(ScaledOffset(std::int64_t(Source.Area.Left) - Rect.Left, Scale),
                                   ScaledOffset(std::int64_t(Source.Area.Right) - Rect.Left, Scale),
                                   Source.Width, Target.Width());
  const TSpan rows = SourceSpan(ScaledOffset(std::int64_t(Source.Area.Top) - Rect.Top, Scale),
                                ScaledOffset(std::int64_t(Source.Area.Bottom) - Rect.Top, Scale),
                                Source.Height, Target.Height());
  if (columns.Source.empty() || rows.Source.empty()) return;
  const std::size_t bytes = std::size_t(Source.BytesPerPixel);
  // Columns one for one: the run is one copy.
  const bool oneForOne =
      columns.Source.back() - columns.Source.front() == std::int32_t(columns.Source.size()) - 1;
  for (std::size_t row = 0; row < rows.Source.size(); ++row) {
    const std::uint8_t* from = Source.Pixels + std::ptrdiff_t(rows.Source[row]) * Source.Stride;
    std::uint8_t* to = Target.ScanLine(int(rows.From + std::int64_t(row))).data() +
                       std::size_t(columns.From) * bytes;
    if (oneForOne) {
      std::memcpy(to, from + std::size_t(columns.Source.front()) * bytes,
                  columns.Source.size() * bytes);
      continue;
    }
    for (const std::int32_t column : columns.Source) {
      std::memcpy(to, from + std::size_t(column) * bytes, bytes);
      to += bytes;
    }
  }
}

}  // namespace snapdeck
