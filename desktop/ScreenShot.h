#pragma once
// The program's one screen grab: copies a rectangle of the screen into a bitmap the way the
// main window's image and the overlay's image expect it.

#include <cstdint>

#include "desktop/ScreenGrabber.h"
#include "platform/RowsReady.h"

namespace snapdeck {

// Copies the Width x Height units of the layout at (X, Y) into Bitmap, at the screen's pixel
// density there (IScreenGrabber::PixelSize):
// - a width or height of 0 or less changes nothing, not even the bitmap's size;
// - otherwise the bitmap is sized to the capture's pixels first: a new or device-dependent bitmap
//   becomes (or stays) device-dependent in the screen's format; a device-independent one
//   keeps its own pixel format, and the screen's pixels are converted into it;
// - when the screen cannot be read the bitmap keeps its new size and no new pixels;
// - on a palette display the bitmap takes the system palette (when it has any entries);
// - screen pixels outside the screen come out black.
// Throws what TBitmap throws when the size cannot be allocated (EOutOfMemory), and
// EInvalidGraphicOperation (kGrabDeviceNotInstalled) when the grabber's device has another
// pixel format than the installed screen device, which device-dependent bitmaps take: the
// bitmap then keeps its new size and no new pixels.
// With Ready, the rows that are final are published there as they arrive (all of them at the
// end where the grabber tells none sooner), so that another thread can read them meanwhile;
// a grab that copies nothing publishes none. Closing Ready is the caller's.
void ScreenShot(IScreenGrabber& Screen, std::int32_t X, std::int32_t Y, std::int32_t Width,
                std::int32_t Height, TBitmap& Bitmap, TRowsReady* Ready = nullptr);

inline constexpr const char* kGrabDeviceNotInstalled =
    "The screen grabber's pixel format is not that of the installed screen device";

}  // namespace snapdeck
