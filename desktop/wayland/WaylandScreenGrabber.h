#pragma once
// The screen of a Wayland session on a compositor with the wlroots screen copy: every output
// at its place in the layout, copied output by output, turned as the user sees it, and put
// together in one bitmap of 0x00RRGGBB words (the layout of the 32-bit X11 grab, so that every
// writer gives the same bytes for the same pixels) at the highest pixel density among the
// outputs that the rectangle meets.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/ScreenGrabber.h"
#include "desktop/wayland/WlrScreenCopy.h"
#include "desktop/wayland/Xrgb32ScreenDevice.h"

namespace snapdeck {

inline constexpr const char* kCompositorClosed = "the Wayland compositor closed the connection";

class WaylandScreenGrabber : public IScreenGrabber {
 public:
  // Copy must offer the screen copy (CanCopy). The primary output is the first until
  // SetPrimaryName says otherwise.
  WaylandScreenGrabber(std::unique_ptr<IWaylandScreenCopy> Copy,
                       std::shared_ptr<const IScreenDevice> Device);

  // nullptr once the connection is broken.
  const IScreenDevice* Device() override;
  // kCompositorClosed once the connection is broken.
  std::string UnreadableReason() override;
  int ConnectionDescriptor() override { return copy_->Descriptor(); }
  // The size of the primary output.
  ScreenSize PrimaryScreenSize() override;
  // The outputs at their places in the layout, by their names ("HEADLESS-1", "DP-1").
  std::vector<TMonitor> Monitors() override;
  // At the highest density (pixels a unit of the layout) among the outputs that the rectangle
  // meets; 1 where it meets none.
  ScreenSize PixelSize(std::int32_t X, std::int32_t Y, std::int32_t Width,
                       std::int32_t Height) override;
  // Copies every output that the rectangle meets; what lies on no output is black. An output
  // of a lower density than the capture's is scaled up by nearest neighbour (each of its pixels
  // becomes a block), one of the capture's density is copied pixel for pixel.
  bool CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height,
                TBitmap& Target) override;

  // The outputs as the compositor has them now.
  std::vector<WaylandOutput> Outputs();
  // The primary output; nullopt when there is none.
  std::optional<WaylandOutput> PrimaryOutput();
  // Whether the compositor draws the pointer into the copies (the command line's --pointer).
  // Where it draws the pointer in software (a headless sway), the copies hold it either way.
  void SetDrawPointer(bool Draw) override { drawPointer_ = Draw; }

  // Asks Name at each question for the primary output's name (the output that the compositor
  // reports focused, say); an empty or unknown name: the first output.
  void SetPrimaryName(std::function<std::string()> Name) { primaryName_ = std::move(Name); }

 private:
  std::unique_ptr<IWaylandScreenCopy> copy_;
  std::shared_ptr<const IScreenDevice> device_;
  std::function<std::string()> primaryName_;
  bool drawPointer_ = false;
  // The capture's density for the rectangle, over Outputs.
  static double Density(const std::vector<WaylandOutput>& Outputs, const TRect& Rect);
  // The primary output's name as asked now.
  std::string PrimaryName() const { return primaryName_ ? primaryName_() : std::string(); }
};

}  // namespace snapdeck
