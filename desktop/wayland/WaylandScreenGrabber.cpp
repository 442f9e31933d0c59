// The grab of a rectangle of the compositor's layout: black first where the rectangle meets no
// output, then each output it meets copied whole and its part of the rectangle taken over.

#include "desktop/wayland/WaylandScreenGrabber.h"

#include <algorithm>
#include <cstring>

#include "platform/Bitmap.h"

namespace snapdeck {

WaylandScreenGrabber::WaylandScreenGrabber(std::unique_ptr<WlrScreenCopy> Copy,
                                           std::shared_ptr<const IScreenDevice> Device)
    : copy_(std::move(Copy)), device_(std::move(Device)) {}

const IScreenDevice* WaylandScreenGrabber::Device() {
  return copy_->Connected() ? device_.get() : nullptr;
}

std::vector<WaylandOutput> WaylandScreenGrabber::Outputs() {
  return copy_->Outputs();
}

std::optional<WaylandOutput> WaylandScreenGrabber::PrimaryOutput() {
  const std::vector<WaylandOutput> outputs = Outputs();
  if (outputs.empty()) return std::nullopt;
  const std::string name = PrimaryName();
  for (const WaylandOutput& output : outputs)
    if (!name.empty() && output.Name == name) return output;
  return outputs.front();
}

ScreenSize WaylandScreenGrabber::PrimaryScreenSize() {
  const auto primary = PrimaryOutput();
  if (!primary) return {};
  return {primary->Width, primary->Height};
}

std::vector<TMonitor> WaylandScreenGrabber::Monitors() {
  const std::vector<WaylandOutput> outputs = Outputs();
  const std::string name = PrimaryName();
  std::vector<TMonitor> monitors;
  bool named = false;
  for (const WaylandOutput& output : outputs)
    named = named || (!name.empty() && output.Name == name);
  for (const WaylandOutput& output : outputs) {
    const bool primary = named ? output.Name == name : monitors.empty();
    monitors.push_back(
        {output.Name, Bounds(output.X, output.Y, output.Width, output.Height), primary});
  }
  return monitors;
}

bool WaylandScreenGrabber::CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width,
                                    std::int32_t Height, TBitmap& Target) {
  if (Width <= 0 || Height <= 0) return true;
  for (std::int32_t row = 0; row < Height; ++row) {
    const auto line = Target.ScanLine(row);
    std::memset(line.data(), 0, line.size());
  }
  const std::int64_t left = X, top = Y, right = left + Width, bottom = top + Height;
  for (const WaylandOutput& output : Outputs()) {
    const std::int64_t outLeft = std::max<std::int64_t>(left, output.X);
    const std::int64_t outTop = std::max<std::int64_t>(top, output.Y);
    const std::int64_t outRight =
        std::min<std::int64_t>(right, std::int64_t(output.X) + output.Width);
    const std::int64_t outBottom =
        std::min<std::int64_t>(bottom, std::int64_t(output.Y) + output.Height);
    if (outLeft >= outRight || outTop >= outBottom) continue;
    const auto frame = copy_->Copy(output.Global, drawPointer_);
    if (!frame) return false;
    // A scaled output's frame has more pixels than its place in the layout: its top-left
    // part is taken, pixel for pixel.
    const std::int64_t frameRight =
        std::min<std::int64_t>(outRight, output.X + std::int64_t(frame->Width));
    const std::int64_t frameBottom =
        std::min<std::int64_t>(outBottom, output.Y + std::int64_t(frame->Height));
    for (std::int64_t y = outTop; y < frameBottom; ++y) {
      const std::uint32_t* source = frame->Pixels.data() +
                                    std::size_t(y - output.Y) * std::size_t(frame->Width) +
                                    std::size_t(outLeft - output.X);
      const auto line = Target.ScanLine(int(y - top));
      std::memcpy(line.data() + std::size_t(outLeft - left) * 4, source,
                  std::size_t(frameRight - outLeft) * 4);
    }
  }
  return copy_->Connected();
}

}  // namespace snapdeck
