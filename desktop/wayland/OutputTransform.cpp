// The eight transforms of wl_output, as the source pixel of each pixel of the turned picture.

#include "desktop/wayland/OutputTransform.h"

#include <utility>

#include "desktop/wayland/WlrScreenCopy.h"

namespace snapdeck {

WaylandFrame OrientFrame(WaylandFrame Frame, std::int32_t Transform) {
  if (Transform <= 0 || Transform > 7) return Frame;
  const bool flipped = (Transform & 4) != 0;
  // The flipped ones mirror the buffer left to right, then turn it the other way round.
  const std::int32_t turns = flipped && (Transform & 1) != 0 ? (Transform & 3) ^ 2 : Transform & 3;
  const std::int32_t sourceWidth = Frame.Width;
  const std::int32_t sourceHeight = Frame.Height;
  WaylandFrame result;
  result.Width = (turns & 1) != 0 ? sourceHeight : sourceWidth;
  result.Height = (turns & 1) != 0 ? sourceWidth : sourceHeight;
  result.Pixels.resize(Frame.Pixels.size());
  for (std::int32_t y = 0; y < result.Height; ++y) {
    for (std::int32_t x = 0; x < result.Width; ++x) {
      std::int32_t sx = 0;
      std::int32_t sy = 0;
      switch (turns) {
        case 0:
          sx = x;
          sy = y;
          break;
        case 1:
          sx = y;
          sy = sourceHeight - 1 - x;
          break;
        case 2:
          sx = sourceWidth - 1 - x;
          sy = sourceHeight - 1 - y;
          break;
        default:
          sx = sourceWidth - 1 - y;
          sy = x;
          break;
      }
      if (flipped) sx = sourceWidth - 1 - sx;
      result.Pixels[std::size_t(y) * std::size_t(result.Width) + std::size_t(x)] =
          Frame.Pixels[std::size_t(sy) * std::size_t(sourceWidth) + std::size_t(sx)];
    }
  }
  return result;
}

}  // namespace snapdeck
