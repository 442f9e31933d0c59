// Blending the pointer's premultiplied ARGB picture over a capture's pixel rows.

#include "desktop/CursorDrawing.h"

#include <algorithm>

namespace snapdeck {

namespace {

// Whether Capture's pixels are bytes of blue, green, red (and one unused byte at 32 bits).
bool HasBlueGreenRedBytes(const TBitmap& capture) {
  const int bits = capture.BitsPerPixel();
  if (bits == 24) return true;
  if (bits != 32) return false;
  const TDeviceFormat layout = capture.PixelLayout();
  return layout.RedMask == 0x00FF0000 && layout.GreenMask == 0x0000FF00 &&
         layout.BlueMask == 0x000000FF && !layout.HasPalette;
}

std::uint8_t Blend(std::uint32_t source, std::uint32_t target, std::uint32_t alpha) {
  const std::uint32_t value = source + (target * (255 - alpha) + 127) / 255;
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(value, 255));
}

}  // namespace

void DrawCursor(TBitmap& Capture, TPoint Origin, const TCursorImage& Cursor) {
  if (Capture.Empty() || Cursor.Width <= 0 || Cursor.Height <= 0) return;
  if (Cursor.Pixels.size() < std::size_t(Cursor.Width) * std::size_t(Cursor.Height)) return;
  if (!HasBlueGreenRedBytes(Capture)) Capture.SetPixelFormat(pf24bit);
  const std::size_t bytes = std::size_t(Capture.BitsPerPixel() / 8);
  // The cursor's top-left pixel, in the capture's coordinates.
  const std::int64_t left = std::int64_t{Cursor.Position.X} - Cursor.HotSpot.X - Origin.X;
  const std::int64_t top = std::int64_t{Cursor.Position.Y} - Cursor.HotSpot.Y - Origin.Y;
  for (std::int32_t row = 0; row < Cursor.Height; ++row) {
    const std::int64_t y = top + row;
    if (y < 0 || y >= Capture.Height()) continue;
    const auto line = Capture.ScanLine(static_cast<int>(y));
    for (std::int32_t col = 0; col < Cursor.Width; ++col) {
      const std::int64_t x = left + col;
      if (x < 0 || x >= Capture.Width()) continue;
      const std::uint32_t argb =
          Cursor.Pixels[std::size_t(row) * std::size_t(Cursor.Width) + std::size_t(col)];
      const std::uint32_t alpha = argb >> 24;
      if (alpha == 0 && (argb & 0x00FFFFFF) == 0) continue;
      std::uint8_t* pixel = line.data() + std::size_t(x) * bytes;
      pixel[0] = Blend(argb & 0xFF, pixel[0], alpha);
      pixel[1] = Blend((argb >> 8) & 0xFF, pixel[1], alpha);
      pixel[2] = Blend((argb >> 16) & 0xFF, pixel[2], alpha);
    }
  }
}

}  // namespace snapdeck
