#pragma once
// A screen for tests: a device of the platform's test double and a picture given by a function
// of the screen position. Every call is written to Calls, so a test can see what the grab
// asked for.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/ScreenGrabber.h"
#include "platform/ScreenDevice.h"

namespace snapdeck {

class FakeScreenGrabber : public IScreenGrabber {
 public:
  // The device pixel shown at (X, Y), in the device's format (low bytes used).
  using PixelSource = std::function<std::uint32_t(std::int32_t X, std::int32_t Y)>;

  // A screen of Size shown by Device. The default picture is PatternPixel.
  FakeScreenGrabber(std::shared_ptr<IScreenDevice> Device, ScreenSize Size);

  const IScreenDevice* Device() override;
  ScreenSize PrimaryScreenSize() override;
  // MonitorList where it is set, otherwise the interface's single monitor.
  std::vector<TMonitor> Monitors() override;
  bool CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height,
                TBitmap& Target) override;

  // A picture that differs from pixel to pixel: (X * 7 + Y * 131) masked to the device's
  // bits per pixel.
  std::uint32_t PatternPixel(std::int32_t X, std::int32_t Y) const;

  // What the screen shows; set to change the picture.
  PixelSource Pixels;
  // False: Device() gives nullptr, as when no screen can be read.
  bool Readable = true;
  // False: CopyRect fails.
  bool CopySucceeds = true;
  // The monitors a test gives the screen; empty: one of the screen's size at (0, 0).
  std::vector<TMonitor> MonitorList;
  // "Device", "PrimaryScreenSize", "CopyRect X Y W H".
  std::vector<std::string> Calls;

 private:
  std::shared_ptr<IScreenDevice> device_;
  ScreenSize size_;
};

}  // namespace snapdeck
