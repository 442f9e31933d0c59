// Assembly of the xcb back end for the program.

#include "desktop/x11/X11Session.h"

#include <xcb/xcb.h>

#include "desktop/x11/Xcb.h"
#include "desktop/x11/XcbHotKey.h"
#include "desktop/x11/XcbPointer.h"
#include "desktop/x11/XcbScreenDevice.h"
#include "desktop/x11/XcbScreenGrabber.h"
#include "desktop/x11/XcbWindowQuery.h"
#include "platform/ScreenDevice.h"

namespace snapdeck {

bool CanOpenX11Display() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool usable = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return usable;
}

std::optional<std::uint32_t> WidgetVisual() {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  std::optional<std::uint32_t> chosen;
  const xcb_screen_t* screen =
      xcb_connection_has_error(connection) == 0 ? xcb::Screen(connection, screenNumber) : nullptr;
  if (screen != nullptr) {
    int rank = 0;  // of the best visual so far: 5 the root's own, then depths 24, 32, 16, 15
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
      const int depth = depths.data->depth;
      const int depthRank = depth == 24   ? 4
                            : depth == 32 ? 3
                            : depth == 16 ? 2
                            : depth == 15 ? 1
                                          : 0;
      for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
           xcb_visualtype_next(&visuals)) {
        if (visuals.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR || depthRank == 0) continue;
        const bool root = visuals.data->visual_id == screen->root_visual;
        const int visualRank = root ? 5 : depthRank;
        if (visualRank > rank) {
          rank = visualRank;
          chosen = root ? 0 : visuals.data->visual_id;
        }
      }
    }
  }
  xcb_disconnect(connection);
  return chosen;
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
  // Passive key grabs, the active window, XFixes' pointer picture, a screen that any client may
  // copy at any moment, and windows placed where the program asks.
  return {.HotKey = hotKey_.get(),
          .Windows = windows_.get(),
          .Screen = screen_.get(),
          .Pointer = pointer_.get(),
          .Can = {.GlobalKeys = true,
                  .ForegroundWindow = true,
                  .PointerPicture = true,
                  .PointerInCopies = false,
                  .LiveScreen = true,
                  .PlacesWindows = true,
                  .ScreenFrames = true}};
}

IHotKey& X11Session::HotKey() {
  return *hotKey_;
}
bool X11Session::HandleNativeEvent(const void* XcbEvent) {
  const auto* event = static_cast<const xcb_generic_event_t*>(XcbEvent);
  pointer_->NoteEvent(event);
  return hotKey_->HandleEvent(event);
}
IWindowQuery& X11Session::Windows() {
  return *windows_;
}
IPointer& X11Session::Pointer() {
  return *pointer_;
}

}  // namespace snapdeck
