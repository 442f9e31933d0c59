#pragma once
// Shows a platform bitmap on a Qt widget: the bitmap's pixels, whatever their format, as a
// 32-bit QImage of the same size. The bitmap itself is left as it is.

#include <QImage>

namespace snapdeck {

class TBitmap;

// A null image for an empty bitmap.
QImage BitmapToQImage(const TBitmap& bitmap);

}  // namespace snapdeck
