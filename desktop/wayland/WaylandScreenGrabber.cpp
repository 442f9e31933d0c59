// The grab of a rectangle of the compositor's layout: black first where the rectangle may meet
// no output, then each output it meets copied whole and its part of the rectangle taken over.

#include "desktop/wayland/WaylandScreenGrabber.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "desktop/PixelDensity.h"
#include "desktop/wayland/OutputTransform.h"
#include "platform/Bitmap.h"

namespace snapdeck {

WaylandScreenGrabber::WaylandScreenGrabber(std::unique_ptr<IWaylandScreenCopy> Copy,
                                           std::shared_ptr<const IScreenDevice> Device)
    : copy_(std::move(Copy)), device_(std::move(Device)) {}

const IScreenDevice* WaylandScreenGrabber::Device() {
  return copy_->Connected() ? device_.get() : nullptr;
}

std::string WaylandScreenGrabber::UnreadableReason() {
  return copy_->Connected() ? IScreenGrabber::UnreadableReason() : kCompositorClosed;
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

namespace {

bool Meets(const WaylandOutput& Output, const TRect& Rect) {
  return ClipBounds(Output.X, Output.Y, Output.Width, Output.Height, Rect).has_value();
}

}  // namespace

double WaylandScreenGrabber::Density(const std::vector<WaylandOutput>& Outputs, const TRect& Rect) {
  double density = 0;
  for (const WaylandOutput& output : Outputs)
    if (Meets(output, Rect)) density = std::max(density, output.Density());
  return density > 0 ? density : 1.0;
}

ScreenSize WaylandScreenGrabber::PixelSize(std::int32_t X, std::int32_t Y, std::int32_t Width,
                                           std::int32_t Height) {
  return ScaledSize(Width, Height, Density(Outputs(), Bounds(X, Y, Width, Height)));
}

bool WaylandScreenGrabber::CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width,
                                    std::int32_t Height, TBitmap& Target) {
  if (Width <= 0 || Height <= 0) return true;
  const TRect rect = Bounds(X, Y, Width, Height);
  const std::vector<WaylandOutput> outputs = Outputs();
  const double density = Density(outputs, rect);
  // Black first where an output may leave pixels uncovered; an output that holds the whole
  // rectangle draws every pixel of it.
  const bool covered = std::any_of(outputs.begin(), outputs.end(), [&](const WaylandOutput& o) {
    return ContainsRect(Bounds(o.X, o.Y, o.Width, o.Height), rect);
  });
  for (std::int32_t row = 0; !covered && row < Target.Height(); ++row) {
    const auto line = Target.ScanLine(row);
    std::memset(line.data(), 0, line.size());
  }
  for (const WaylandOutput& output : outputs) {
    const TRect area = Bounds(output.X, output.Y, output.Width, output.Height);
    const auto part = ClipBounds(rect.Left, rect.Top, rect.Width(), rect.Height(), area);
    if (!part) continue;
    // Of an output that stands as its buffer does, at the capture's whole number of pixels a
    // unit, the part in the rectangle alone is copied: pixel for pixel that part of its whole
    // copy, without the rest.
    const auto whole = std::int64_t(density);
    const bool plain = output.Transform == 0 && output.Density() == density &&
                       density == std::round(density) &&
                       std::int64_t(output.Width) * whole == output.PixelWidth &&
                       std::int64_t(output.Height) * whole == output.PixelHeight &&
                       (part->Width() < output.Width || part->Height() < output.Height);
    auto frame = plain ? copy_->CopyRegion(output.Global, drawPointer_, part->Left - output.X,
                                           part->Top - output.Y, part->Width(), part->Height())
                       : copy_->Copy(output.Global, drawPointer_);
    if (!frame) return false;
    const WaylandFrame shown = OrientFrame(std::move(*frame), output.Transform);
    TPlacedPicture source;
    source.Pixels = reinterpret_cast<const std::uint8_t*>(shown.Pixels.data());
    source.Stride = std::ptrdiff_t(shown.Width) * 4;
    source.Width = shown.Width;
    source.Height = shown.Height;
    source.Area = plain ? *part : area;
    DrawPlaced(source, rect, density, Target);
  }
  return copy_->Connected();
}

}  // namespace snapdeck
