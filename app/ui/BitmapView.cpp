// Conversion of a bitmap's rows into a QImage for painting.

#include "app/ui/BitmapView.h"

#include <cstdint>
#include <cstring>

#include "platform/Bitmap.h"

namespace snapdeck {

namespace {

// 32 bits per pixel, 0x00RRGGBB words: the layout of QImage::Format_RGB32.
bool IsRgb32(const TDeviceFormat& layout) {
  return layout.BitsPerPixel == 32 && layout.RedMask == 0x00FF0000 &&
         layout.GreenMask == 0x0000FF00 && layout.BlueMask == 0x000000FF && !layout.HasPalette;
}

// QImage's RGB32 words carry 0xFF in their top byte, which Qt may copy as it is into a
// window's buffer: a Wayland compositor takes it as the alpha of an ARGB buffer, so the top
// byte of each of our 0x00RRGGBB words is set, or the capture would show blended with what
// lies under the window.
QImage CopyRows(const TBitmap& rgb32) {
  QImage image(rgb32.Width(), rgb32.Height(), QImage::Format_RGB32);
  const auto width = static_cast<std::size_t>(rgb32.Width());
  for (int y = 0; y < rgb32.Height(); ++y) {
    const auto row = rgb32.ConstScanLine(y);
    auto* target = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (std::size_t x = 0; x < width; ++x) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, row.data() + x * 4, 4);
      target[x] = pixel | 0xFF000000U;
    }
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

std::unique_ptr<TBitmap> QImageToBitmap(const QImage& image) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf32bit);
  if (image.isNull()) return bitmap;
  const QImage rgb32 =
      image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
  bitmap->SetSize(rgb32.width(), rgb32.height());
  CopyImageRows(rgb32, *bitmap);
  return bitmap;
}

void CopyImageRows(const QImage& rgb32, TBitmap& target) {
  const auto width = static_cast<std::size_t>(rgb32.width());
  for (int y = 0; y < rgb32.height(); ++y) {
    const auto* source = reinterpret_cast<const std::uint32_t*>(rgb32.constScanLine(y));
    std::uint8_t* row = target.ScanLine(y).data();
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t pixel = source[x] & 0x00FFFFFFU;
      std::memcpy(row + x * 4, &pixel, 4);
    }
  }
}

}  // namespace snapdeck
