#pragma once
// The program's Wayland session: the screen through the wlroots screen copy where the
// compositor offers it, otherwise through the desktop portal's screenshots; the foreground
// window through sway's IPC where sway runs; the hot key through the portal's global
// shortcuts where the portal offers them, otherwise none (the desktop gives programs no
// global keys). Handed to the windows as a TBackend. Needs a running Qt application (the
// portal speaks over its session bus).

#include <memory>
#include <string>

#include "desktop/Backend.h"
#include "desktop/wayland/WlrScreenCopy.h"

namespace snapdeck {

class IScreenDevice;
class WaylandScreenGrabber;
class WlrScreenCopy;

class WaylandSession {
 public:
  // Installs the 32-bit screen device for every bitmap made from now on. Throws Exception
  // (portal_texts::NoScreenGrab) when neither the compositor nor a portal can read the screen.
  WaylandSession();
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  TBackend Backend();
  IHotKey& HotKey() { return *hotKey_; }
  IWindowQuery& Windows() { return *windows_; }
  // The compositor's screen copy; nullptr where the portal reads the screen.
  WaylandScreenGrabber* ScreenCopy() { return screenCopy_; }

 private:
  std::shared_ptr<IScreenDevice> device_;
  // Where the portal reads the screen: the compositor's connection that lists the outputs (it
  // outlives the grabber that asks it).
  std::unique_ptr<WlrScreenCopy> layout_;
  std::unique_ptr<IScreenGrabber> screen_;
  WaylandScreenGrabber* screenCopy_ = nullptr;
  std::unique_ptr<IHotKey> hotKey_;
  std::unique_ptr<IWindowQuery> windows_;
  bool globalKeys_ = false;
  bool foregroundWindowKnown_ = false;
};

}  // namespace snapdeck
