// Copies out of a frozen picture, at its own density, with black where the rectangle leaves
// it.

#include "desktop/FrozenScreen.h"

#include <cstring>

#include "desktop/PixelDensity.h"
#include "platform/Bitmap.h"
#include "platform/ScreenDevice.h"

namespace snapdeck {

FrozenScreen::FrozenScreen(const TBitmap& Picture, const TRect& Area)
    : picture_(Picture), area_(Area) {
  if (Area.Width() > 0) scale_ = double(Picture.Width()) / Area.Width();
}

const IScreenDevice* FrozenScreen::Device() {
  return &ScreenDevice();
}

ScreenSize FrozenScreen::PrimaryScreenSize() {
  return {area_.Width(), area_.Height()};
}

std::vector<TMonitor> FrozenScreen::Monitors() {
  return {TMonitor{"", area_, true}};
}

ScreenSize FrozenScreen::PixelSize(std::int32_t, std::int32_t, std::int32_t Width,
                                   std::int32_t Height) {
  return ScaledSize(Width, Height, scale_);
}

bool FrozenScreen::CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height,
                            TBitmap& Target) {
  const int bits = ScreenDevice().Format().BitsPerPixel;
  if (bits % 8 != 0) return false;
  for (std::int32_t row = 0; row < Target.Height(); ++row) {
    const auto line = Target.ScanLine(row);
    std::memset(line.data(), 0, line.size());
  }
  if (picture_.Width() <= 0 || picture_.Height() <= 0) return true;
  TPlacedPicture source;
  source.Pixels = picture_.ScanLine(0).data();
  if (picture_.Height() > 1) source.Stride = picture_.ScanLine(1).data() - source.Pixels;
  source.Width = picture_.Width();
  source.Height = picture_.Height();
  source.BytesPerPixel = bits / 8;
  source.Area = area_;
  DrawPlaced(source, Bounds(X, Y, Width, Height), scale_, Target);
  return true;
}

}  // namespace snapdeck
