// The test screen: writes its picture into a bitmap's rows in the device's format.

#include "desktop/fakes/FakeScreenGrabber.h"

#include "platform/Bitmap.h"

namespace snapdeck {

FakeScreenGrabber::FakeScreenGrabber(std::shared_ptr<IScreenDevice> Device, ScreenSize Size)
    : device_(std::move(Device)), size_(Size) {
  Pixels = [this](std::int32_t X, std::int32_t Y) { return PatternPixel(X, Y); };
}

const IScreenDevice* FakeScreenGrabber::Device() {
  Calls.emplace_back("Device");
  return Readable ? device_.get() : nullptr;
}

ScreenSize FakeScreenGrabber::PrimaryScreenSize() {
  Calls.emplace_back("PrimaryScreenSize");
  return size_;
}

std::vector<TMonitor> FakeScreenGrabber::Monitors() {
  if (MonitorList.empty()) return IScreenGrabber::Monitors();
  return MonitorList;
}

std::uint32_t FakeScreenGrabber::PatternPixel(std::int32_t X, std::int32_t Y) const {
  const int bits = device_->Format().BitsPerPixel;
  const std::uint32_t value = std::uint32_t(X) * 7u + std::uint32_t(Y) * 131u;
  return bits >= 32 ? value : value & ((1u << bits) - 1u);
}

bool FakeScreenGrabber::CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width,
                                 std::int32_t Height, TBitmap& Target) {
  Calls.push_back("CopyRect " + std::to_string(X) + " " + std::to_string(Y) + " " +
                  std::to_string(Width) + " " + std::to_string(Height));
  if (!CopySucceeds) return false;
  const int bytes = device_->Format().BitsPerPixel / 8;
  for (std::int32_t row = 0; row < Height; ++row) {
    auto line = Target.ScanLine(row);
    for (std::int32_t col = 0; col < Width; ++col) {
      const std::int64_t sx = std::int64_t(X) + col;
      const std::int64_t sy = std::int64_t(Y) + row;
      const bool inside = sx >= 0 && sy >= 0 && sx < size_.Width && sy < size_.Height;
      const std::uint32_t value = inside ? Pixels(std::int32_t(sx), std::int32_t(sy)) : 0;
      for (int b = 0; b < bytes; ++b)
        line[std::size_t(col) * std::size_t(bytes) + std::size_t(b)] =
            std::uint8_t(value >> (8 * b));
    }
  }
  return true;
}

}  // namespace snapdeck
