// Conversion of a bitmap's rows into a QImage for painting.

#include "app/BitmapView.h"

#include <cstring>

#include "platform/Bitmap.h"

namespace snapdeck {

namespace {

// 32 bits per pixel, 0x00RRGGBB words: the layout of QImage::Format_RGB32.
bool IsRgb32(const TDeviceFormat& layout) {
  return layout.BitsPerPixel == 32 && layout.RedMask == 0x00FF0000 &&
         layout.GreenMask == 0x0000FF00 && layout.BlueMask == 0x000000FF && !layout.HasPalette;
}

QImage CopyRows(const TBitmap& rgb32) {
  QImage image(rgb32.Width(), rgb32.Height(), QImage::Format_RGB32);
  const auto rowBytes = static_cast<std::size_t>(rgb32.Width()) * 4;
  for (int y = 0; y < rgb32.Height(); ++y) {
    std::memcpy(image.scanLine(y), rgb32.ConstScanLine(y).data(), rowBytes);
  }
  return image;
}

}  // namespace

QImage BitmapToQImage(const TBitmap& bitmap) {
  if (bitmap.Empty()) return {};
  if (IsRgb32(bitmap.PixelLayout())) return CopyRows(bitmap);
  // Any other format goes through a shared copy converted to 32 bits; the conversion gives the
  // copy pixels of its own and leaves the original untouched.
  TBitmap copy;
  copy.ImportFrom(&bitmap);
  copy.SetPixelFormat(pf32bit);
  return CopyRows(copy);
}

}  // namespace snapdeck
