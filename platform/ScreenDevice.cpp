// The screen device in use and its test double.

#include "platform/ScreenDevice.h"

#include "platform/Exception.h"

namespace snapdeck {

FakeScreenDevice::FakeScreenDevice(int BitsPerPixel) {
  switch (BitsPerPixel) {
    case 32:
      format_ = {32, 0x00FF0000, 0x0000FF00, 0x000000FF, false};
      break;
    case 24:
      format_ = {24, 0x00FF0000, 0x0000FF00, 0x000000FF, false};
      break;
    case 16:
      format_ = {16, 0xF800, 0x07E0, 0x001F, false};
      break;
    case 8:
      format_ = {8, 0, 0, 0, true};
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
