#pragma once
// The X display for one command-line capture: a connection of its own (no toolkit opened it),
// the screen device, the grabber and the pointer, and the window query made only when a command
// asks for it. The grabber keeps to GetImage in bands: a process that grabs once would fault
// in a new shared segment on both sides of the socket, which costs more than the copy.

#include <memory>

#include "desktop/CommandDesktop.h"

struct xcb_connection_t;

namespace snapdeck {

class XcbPointer;
class XcbScreenDevice;
class XcbScreenGrabber;
class XcbWindowQuery;

class X11CommandDesktop : public ICommandDesktop {
 public:
  // Connects to DISPLAY's X server and installs its screen device; nullptr when no server
  // answers there. A screen whose format the back end cannot describe raises EInvalidGraphic.
  static std::unique_ptr<X11CommandDesktop> Connect();
  ~X11CommandDesktop() override;
  X11CommandDesktop(const X11CommandDesktop&) = delete;
  X11CommandDesktop& operator=(const X11CommandDesktop&) = delete;

  TBackend Backend() override;
  IWindowQuery* Windows() override;
  void EndLaunchFeedback(std::string_view StartupId) override;

 private:
  X11CommandDesktop(xcb_connection_t* Connection, int ScreenNumber);

  xcb_connection_t* connection_;
  int screenNumber_;
  std::shared_ptr<XcbScreenDevice> device_;
  std::unique_ptr<XcbScreenGrabber> screen_;
  std::unique_ptr<XcbWindowQuery> windows_;
  std::unique_ptr<XcbPointer> pointer_;
};

}  // namespace snapdeck
