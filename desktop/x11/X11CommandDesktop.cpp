// The xcb back end assembled for one command-line capture on a connection of its own.

#include "desktop/x11/X11CommandDesktop.h"

#include <xcb/xcb.h>

#include "desktop/x11/StartupNotification.h"
#include "desktop/x11/XcbPointer.h"
#include "desktop/x11/XcbScreenDevice.h"
#include "desktop/x11/XcbScreenGrabber.h"
#include "desktop/x11/XcbWindowQuery.h"
#include "platform/ScreenDevice.h"

namespace snapdeck {

std::unique_ptr<X11CommandDesktop> X11CommandDesktop::Connect() {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return nullptr;
  }
  try {
    return std::unique_ptr<X11CommandDesktop>(new X11CommandDesktop(connection, screenNumber));
  } catch (...) {
    xcb_disconnect(connection);
    throw;
  }
}

X11CommandDesktop::X11CommandDesktop(xcb_connection_t* Connection, int ScreenNumber)
    : connection_(Connection), screenNumber_(ScreenNumber) {
  device_ = std::make_shared<XcbScreenDevice>(Connection, ScreenNumber);
  screen_ = std::make_unique<XcbScreenGrabber>(device_, false);
  pointer_ = std::make_unique<XcbPointer>(Connection, device_->Root());
  SetScreenDevice(device_);
}

X11CommandDesktop::~X11CommandDesktop() {
  SetScreenDevice(nullptr);
  pointer_.reset();
  windows_.reset();
  screen_.reset();
  device_.reset();
  xcb_disconnect(connection_);
}

TBackend X11CommandDesktop::Backend() {
  return {.HotKey = nullptr,
          .Windows = nullptr,
          .Screen = screen_.get(),
          .Pointer = pointer_.get(),
          .Can = {.GlobalKeys = false}};
}

IWindowQuery* X11CommandDesktop::Windows() {
  if (!windows_) windows_ = std::make_unique<XcbWindowQuery>(connection_, device_->Root());
  return windows_.get();
}

void X11CommandDesktop::EndLaunchFeedback(std::string_view StartupId) {
  SendStartupRemove(connection_, screenNumber_, StartupId);
}

}  // namespace snapdeck
