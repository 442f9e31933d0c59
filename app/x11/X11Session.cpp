// Assembly of the xcb back end for the program.

#include "app/x11/X11Session.h"

#include <xcb/xcb.h>

#include "app/x11/XcbHotKey.h"
#include "app/x11/XcbPointer.h"
#include "app/x11/XcbScreenDevice.h"
#include "app/x11/XcbScreenGrabber.h"
#include "app/x11/XcbWindowQuery.h"
#include "platform/ScreenDevice.h"

namespace snapdeck {

bool CanOpenX11Display() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool usable = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return usable;
}

X11Session::X11Session(xcb_connection_t* Connection) {
  device_ = std::make_shared<XcbScreenDevice>(Connection);
  SetScreenDevice(device_);
  screen_ = std::make_unique<XcbScreenGrabber>(device_);
  hotKey_ = std::make_unique<XcbHotKey>(Connection, device_->Root());
  windows_ = std::make_unique<XcbWindowQuery>(Connection, device_->Root());
  pointer_ = std::make_unique<XcbPointer>(Connection, device_->Root());
}

X11Session::~X11Session() {
  SetScreenDevice(nullptr);
}

TBackend X11Session::Backend() {
  return {hotKey_.get(), windows_.get(), screen_.get()};
}

IHotKey& X11Session::HotKey() {
  return *hotKey_;
}
bool X11Session::HandleNativeEvent(const void* XcbEvent) {
  return hotKey_->HandleEvent(static_cast<const xcb_generic_event_t*>(XcbEvent));
}
IWindowQuery& X11Session::Windows() {
  return *windows_;
}
IPointer& X11Session::Pointer() {
  return *pointer_;
}

}  // namespace snapdeck
