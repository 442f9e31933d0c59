#pragma once
// The pointer position of an X display, from QueryPointer on the root window.

#include <xcb/xcb.h>

#include "app/backend/Pointer.h"

namespace snapdeck {

class XcbPointer : public IPointer {
 public:
  XcbPointer(xcb_connection_t* Connection, xcb_window_t Root)
      : connection_(Connection), root_(Root) {}
  TPoint CursorPos() override;

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_;
};

}  // namespace snapdeck
