#pragma once
// The screen device of a Wayland session, whose screen copies and portal screenshots both come
// out as 32-bit 0x00RRGGBB words without a palette: the layout of the 32-bit X11 grab.

#include <vector>

#include "platform/ScreenDevice.h"

namespace snapdeck {

class Xrgb32ScreenDevice : public IScreenDevice {
 public:
  TDeviceFormat Format() const override { return {}; }
  std::vector<TPaletteEntry> SystemPaletteEntries() const override { return {}; }
};

}  // namespace snapdeck
