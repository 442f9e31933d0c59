#pragma once
// Shows a platform bitmap on a Qt widget: the bitmap's pixels, whatever their format, as a
// 32-bit QImage of the same size. The bitmap itself is left as it is. And back, for pictures
// read by Qt.

#include <QImage>
#include <memory>

namespace snapdeck {

class TBitmap;

// A null image for an empty bitmap.
QImage BitmapToQImage(const TBitmap& bitmap);

// The way back: a 32-bit DIB (blue, green, red and an unused 0 byte) of an RGB32 image.
std::unique_ptr<TBitmap> QImageToBitmap(const QImage& image);
// Writes the rows of rgb32 (an RGB32 image) into target, a 32-bit bitmap of its size in the
// 0x00RRGGBB layout, with the unused byte 0 as in a capture.
void CopyImageRows(const QImage& rgb32, TBitmap& target);

}  // namespace snapdeck
