#pragma once
// The screen as a source of pixels: its device (pixel format, palette), the size of the
// primary display and a copy of a rectangle into a bitmap. ScreenShot.h builds the program's
// one grab operation on top of it; XcbScreenGrabber (app/x11) is the X11 implementation and
// FakeScreenGrabber (app/backend/fakes) the test double.

#include <cstdint>

#include "app/backend/BackendTypes.h"

namespace snapdeck {

class IScreenDevice;
class TBitmap;

class IScreenGrabber {
 public:
  virtual ~IScreenGrabber() = default;

  // The device whose format the copied pixels have; nullptr when the screen cannot be read at
  // all (the grab then copies nothing). It is the device that the program installs with
  // SetScreenDevice, so device-dependent bitmaps already have its format.
  virtual const IScreenDevice* Device() = 0;

  // The size of the primary display ("the screen" of the desktop capture).
  virtual ScreenSize PrimaryScreenSize() = 0;

  // Copies Width x Height screen pixels from (X, Y) into Target's rows from (0, 0). Target is
  // a device-dependent bitmap of exactly Width x Height pixels in Device()'s format (the
  // caller makes sure of that), and Width and Height are at least 1. Pixels outside the
  // screen are black (the screen's black pixel value). Returns false when the
  // screen could not be read; Target's pixels are then unspecified.
  virtual bool CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height,
                        TBitmap& Target) = 0;
};

}  // namespace snapdeck
