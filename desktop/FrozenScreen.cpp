// Copies out of a frozen picture, row by row, with black where the rectangle leaves it.

#include "desktop/FrozenScreen.h"

#include <cstring>

#include "platform/Bitmap.h"
#include "platform/ScreenDevice.h"

namespace snapdeck {

FrozenScreen::FrozenScreen(const TBitmap& Picture, TPoint Origin)
    : picture_(Picture), origin_(Origin) {}

const IScreenDevice* FrozenScreen::Device() {
  return &ScreenDevice();
}

ScreenSize FrozenScreen::PrimaryScreenSize() {
  return {picture_.Width(), picture_.Height()};
}

bool FrozenScreen::CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height,
                            TBitmap& Target) {
  const int bits = ScreenDevice().Format().BitsPerPixel;
  if (bits % 8 != 0) return false;
  const std::size_t bytes = std::size_t(bits / 8);
  const auto inside = ClipBounds(X, Y, Width, Height,
                                 Bounds(origin_.X, origin_.Y, picture_.Width(), picture_.Height()));
  for (std::int32_t row = 0; row < Height; ++row) {
    const auto line = Target.ScanLine(row);
    std::memset(line.data(), 0, line.size());
    const std::int32_t y = Y + row;
    if (!inside || y < inside->Top || y >= inside->Bottom) continue;
    const auto source = picture_.ScanLine(y - origin_.Y);
    std::memcpy(line.data() + std::size_t(inside->Left - X) * bytes,
                source.data() + std::size_t(inside->Left - origin_.X) * bytes,
                std::size_t(inside->Width()) * bytes);
  }
  return true;
}

}  // namespace snapdeck
