#pragma once
// The one pixel layout the JPEG and PNG writers read straight from a bitmap's rows.

#include "platform/ScreenDevice.h"

namespace snapdeck {

// True when the pixels are stored as blue, green, red bytes, with an unused fourth at 32 bits.
inline bool IsBgrLayout(const TDeviceFormat& layout) {
  const bool bgrMasks =
      layout.RedMask == 0xFF0000 && layout.GreenMask == 0x00FF00 && layout.BlueMask == 0x0000FF;
  return !layout.HasPalette && bgrMasks && (layout.BitsPerPixel == 24 || layout.BitsPerPixel == 32);
}

}  // namespace snapdeck
