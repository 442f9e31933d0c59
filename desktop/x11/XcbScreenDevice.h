#pragma once
// The screen device of an X display: the format of device-dependent bitmaps and the system
// palette, read from the root window's visual, the connection's pixmap formats and the
// default colormap. The program installs it with SetScreenDevice before any capture.

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "platform/ScreenDevice.h"

namespace snapdeck {

class XcbScreenDevice : public IScreenDevice {
 public:
  // Reads the format of screen ScreenNumber. The connection must outlive the device. A screen
  // whose root visual the back end cannot describe raises EInvalidGraphic.
  XcbScreenDevice(xcb_connection_t* Connection, int ScreenNumber = 0);

  TDeviceFormat Format() const override { return format_; }
  // The default colormap's first entries (up to 256) on a palette display; empty otherwise.
  std::vector<TPaletteEntry> SystemPaletteEntries() const override;

  xcb_connection_t* Connection() const { return connection_; }
  xcb_window_t Root() const { return root_; }
  int Depth() const { return depth_; }
  // Pixel rows of the server's images are padded to this many bits.
  int ScanlinePad() const { return scanlinePad_; }
  // The pixel value of black on this screen (0 on TrueColor screens; on palette screens the
  // colormap cell the server keeps black in).
  std::uint32_t BlackPixel() const { return blackPixel_; }
  // True when the server sends pixel words most significant byte first.
  bool BigEndianPixels() const { return bigEndian_; }

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_NONE;
  xcb_colormap_t colormap_ = XCB_NONE;
  int colormapEntries_ = 0;
  int depth_ = 0;
  int scanlinePad_ = 32;
  std::uint32_t blackPixel_ = 0;
  bool bigEndian_ = false;
  TDeviceFormat format_;
};

}  // namespace snapdeck
