#pragma once
// A frozen picture of the screen as a screen: grabs from it give the pixels that the picture
// held where the screen was, so that a selection dragged on the frozen picture can be taken
// from the picture itself. The Wayland overlay does so: there a copy of the live screen could
// come before the compositor shows the overlay's last repaint, and carries a pointer that the
// compositor draws into its outputs.

#include "desktop/ScreenGrabber.h"

namespace snapdeck {

class FrozenScreen : public IScreenGrabber {
 public:
  // Picture holds the layout rectangle Area, in the installed screen device's format (a grab
  // of the screen made it), at its own density: Picture's width over Area's pixels a unit (more
  // than one on a scaled output). It must outlive the object.
  FrozenScreen(const TBitmap& Picture, const TRect& Area);

  // The installed screen device, the format the picture was grabbed in.
  const IScreenDevice* Device() override;
  // The size of Area.
  ScreenSize PrimaryScreenSize() override;
  // Area as the one monitor.
  std::vector<TMonitor> Monitors() override;
  // At the picture's density.
  ScreenSize PixelSize(std::int32_t X, std::int32_t Y, std::int32_t Width,
                       std::int32_t Height) override;
  // What lies outside the picture is black; false for a picture whose pixels are not whole
  // bytes.
  bool CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height,
                TBitmap& Target) override;

 private:
  const TBitmap& picture_;
  TRect area_;
  double scale_ = 1.0;
};

}  // namespace snapdeck
