#pragma once
// What a device-dependent bitmap is on this display. The screen device says how many bits a
// pixel has, where its channels sit and whether the display works with a palette; every
// device-dependent TBitmap takes that format when it is given a size. Each desktop back end
// implements IScreenDevice for its display; FakeScreenDevice is the test double that tests and
// the command-line tool select.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Palette.h"

namespace snapdeck {

// The layout of one device pixel. Pixels of 16, 24 and 32 bits are little-endian words of
// BitsPerPixel / 8 bytes whose channels are given by the three masks (24 bits: bytes blue,
// green, red, masks 0xFF0000, 0x00FF00, 0x0000FF). Pixels of 8 bits or fewer are palette
// indices (masks 0), packed like the DIB formats pf1bit, pf4bit and pf8bit.
struct TDeviceFormat {
  int BitsPerPixel = 32;
  std::uint32_t RedMask = 0x00FF0000;
  std::uint32_t GreenMask = 0x0000FF00;
  std::uint32_t BlueMask = 0x000000FF;
  // The raster-capability bit RC_PALETTE: the device shows palette indices.
  bool HasPalette = false;
  friend bool operator==(const TDeviceFormat&, const TDeviceFormat&) = default;
};

// RASTERCAPS bit of a palette device.
inline constexpr std::uint32_t RC_PALETTE = 0x100;

class IScreenDevice {
 public:
  virtual ~IScreenDevice() = default;
  // The format of a device-dependent bitmap on this display.
  virtual TDeviceFormat Format() const = 0;
  // GetDeviceCaps(RASTERCAPS): RC_PALETTE when Format().HasPalette, other bits unused.
  std::uint32_t RasterCaps() const { return Format().HasPalette ? RC_PALETTE : 0; }
  // GetSystemPaletteEntries: the system palette, at most 256 entries, empty when the display
  // has no palette.
  virtual std::vector<TPaletteEntry> SystemPaletteEntries() const = 0;
};

// The test double. Bits per pixel 32 (0x00RRGGBB words), 24 (blue, green, red bytes), 16
// (5-6-5 words) or 8 (palette). At 8 bits its system palette is CreateHalftonePalette(): the
// 20 static colours at 0..9 and 246..255 with the 6 x 6 x 6 cube and twenty grays between
// (see Palette.h). Any other BitsPerPixel raises EInvalidGraphic.
class FakeScreenDevice : public IScreenDevice {
 public:
  explicit FakeScreenDevice(int BitsPerPixel = 32);
  TDeviceFormat Format() const override { return format_; }
  std::vector<TPaletteEntry> SystemPaletteEntries() const override;

 private:
  TDeviceFormat format_;
};

// The screen device in use. It is one for the whole process, as the display it stands for is:
// a bitmap asks for it whenever it is sized as device-dependent, deep inside the platform layer
// and the GIF import, where no caller could hand a device down. The desktop session installs its
// back end's device when it connects and restores the fake when it closes; tests and
// snapdeck-convert install a FakeScreenDevice of the depth they need with ScopedScreenDevice.
// Until one is installed it is a FakeScreenDevice of 32 bits per pixel, so that the platform
// layer works without a display.
IScreenDevice& ScreenDevice();
// Installs Device (nullptr restores the 32-bit fake) and returns the previous one. Bitmaps
// keep the format they were made in; only bitmaps sized afterwards take the new one.
std::shared_ptr<IScreenDevice> SetScreenDevice(std::shared_ptr<IScreenDevice> Device);

// Installs a device for the lifetime of the object and restores the previous one after.
class ScopedScreenDevice {
 public:
  explicit ScopedScreenDevice(std::shared_ptr<IScreenDevice> Device)
      : previous_(SetScreenDevice(std::move(Device))) {}
  ~ScopedScreenDevice() { SetScreenDevice(std::move(previous_)); }
  ScopedScreenDevice(const ScopedScreenDevice&) = delete;
  ScopedScreenDevice& operator=(const ScopedScreenDevice&) = delete;

 private:
  std::shared_ptr<IScreenDevice> previous_;
};

}  // namespace snapdeck
