// The screen device in use and its test double.

#include "platform/ScreenDevice.h"

#include "platform/BitmapImage.h"
#include "platform/Exception.h"

namespace snapdeck {

FakeScreenDevice::FakeScreenDevice(int BitsPerPixel) {
  // The layouts of the bitmap formats of as many bits: 5-6-5 at 16 bits, a palette at 8.
  switch (BitsPerPixel) {
    case 32:
      format_ = LayoutOfFormat(pf32bit);
      break;
    case 24:
      format_ = LayoutOfFormat(pf24bit);
      break;
    case 16:
      format_ = LayoutOfFormat(pf16bit);
      break;
    case 8:
      format_ = LayoutOfFormat(pf8bit);
      break;
    default:
      throw EInvalidGraphic("The test screen device has 32, 24, 16 or 8 bits per pixel");
  }
}

std::vector<TPaletteEntry> FakeScreenDevice::SystemPaletteEntries() const {
  if (!format_.HasPalette) return {};
  return CreateHalftonePalette().Entries();
}

namespace {

std::shared_ptr<IScreenDevice>& Current() {
  static std::shared_ptr<IScreenDevice> device = std::make_shared<FakeScreenDevice>(32);
  return device;
}

}  // namespace

IScreenDevice& ScreenDevice() {
  return *Current();
}

std::shared_ptr<IScreenDevice> SetScreenDevice(std::shared_ptr<IScreenDevice> Device) {
  if (!Device) Device = std::make_shared<FakeScreenDevice>(32);
  std::swap(Current(), Device);
  return Device;
}

}  // namespace snapdeck
