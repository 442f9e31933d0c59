#pragma once
// The Wayland compositor for one command-line capture, without a toolkit: a connection of its
// own for the wlroots screen copy, the primary output and the foreground window from sway's IPC
// where sway runs. A compositor without the screen copy is read through the desktop portal,
// which needs the window program's session bus: there this desktop is not opened.

#include <memory>
#include <string>

#include "desktop/CommandDesktop.h"

namespace snapdeck {

class IScreenDevice;
class WaylandScreenGrabber;

class WaylandCommandDesktop : public ICommandDesktop {
 public:
  enum TOpening : std::uint8_t { woOpened, woNoCompositor, woNoScreenCopy };

  // Connects to WAYLAND_DISPLAY's compositor through the screen-copy module at ScreenCopy
  // (ScreenCopyModule.h) and installs the screen device. nullptr with Opening woNoCompositor
  // where no compositor answers, woNoScreenCopy where it offers no screen copy or the module
  // cannot be loaded (the window program, which links the screen copy, then serves).
  static std::unique_ptr<WaylandCommandDesktop> Connect(const std::string& ScreenCopy,
                                                        TOpening& Opening);
  ~WaylandCommandDesktop() override;
  WaylandCommandDesktop(const WaylandCommandDesktop&) = delete;
  WaylandCommandDesktop& operator=(const WaylandCommandDesktop&) = delete;

  TBackend Backend() override;
  // sway's windows; where no socket of sway's answers, none, with the reason.
  IWindowQuery* Windows() override;

 private:
  WaylandCommandDesktop(std::unique_ptr<WaylandScreenGrabber> Screen,
                        std::shared_ptr<IScreenDevice> Device, std::string SwaySocket);

  std::shared_ptr<IScreenDevice> device_;
  std::unique_ptr<WaylandScreenGrabber> screen_;
  std::string swaySocket_;
  std::unique_ptr<IWindowQuery> windows_;
};

}  // namespace snapdeck
