#pragma once
// Captures at the pixel density of the screen: a rectangle of the desktop's layout (the
// coordinates of region, window and selection) becomes a picture of more pixels where the
// outputs it covers have more pixels per unit of the layout (a scaled output). The mapping is
// the one rounding rule of every capture, and pictures of parts of the layout (an output's
// copy, a frozen screen) are put into a capture with it, scaled by nearest neighbour where
// their density differs from the capture's.

#include <cstddef>
#include <cstdint>

#include "desktop/BackendTypes.h"

namespace snapdeck {

class TBitmap;

// The pixels of a capture of Width x Height layout units at Scale pixels a unit: each side
// rounded to the nearest whole pixel, at least 1 for a side of at least 1 unit.
ScreenSize ScaledSize(std::int32_t Width, std::int32_t Height, double Scale);

// The capture pixel at which the layout coordinate Units (counted from the capture's own
// top-left corner) falls: rounded to the nearest pixel edge.
std::int64_t ScaledOffset(std::int64_t Units, double Scale);

// A picture of the layout rectangle Area: Width x Height pixels of BytesPerPixel bytes, the
// top row at Pixels and each next one Stride bytes on (negative for rows stored bottom up).
struct TPlacedPicture {
  const std::uint8_t* Pixels = nullptr;
  std::ptrdiff_t Stride = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t BytesPerPixel = 4;
  TRect Area;
};

// Draws Source into Target, the capture of the layout rectangle Rect at Scale pixels a unit
// (Target has ScaledSize(Rect) pixels of Source's size). Source covers the capture pixels from
// ScaledOffset of its left and top edges up to that of its right and bottom ones; where that
// span has as many pixels as Source, they are copied one for one, else each capture pixel
// takes the Source pixel under its centre. Pixels of Target that Source does not cover are
// left as they are.
void DrawPlaced(const TPlacedPicture& Source, const TRect& Rect, double Scale, TBitmap& Target);

}  // namespace snapdeck
