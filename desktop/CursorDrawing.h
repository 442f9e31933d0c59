#pragma once
// The mouse pointer drawn into a capture, as the screen shows it over the captured pixels.

#include "desktop/Pointer.h"
#include "platform/Bitmap.h"

namespace snapdeck {

// Draws Cursor over Capture, whose top-left pixel shows the screen at Origin; the parts of the
// cursor outside the capture are left out. The cursor's premultiplied alpha blends it over
// the pixels. Captures of 32 bits (0x00RRGGBB words) and of 24 bits (blue, green, red) are
// drawn into as they are; any other format (16-bit and palette screens) is converted to 24
// bits first, since its pixels cannot hold the blend.
void DrawCursor(TBitmap& Capture, TPoint Origin, const TCursorImage& Cursor);

}  // namespace snapdeck
