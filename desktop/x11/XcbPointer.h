#pragma once
// The pointer of an X display: its position from QueryPointer on the root window, its picture
// from XFixes.

#include <xcb/xcb.h>

#include "desktop/Pointer.h"

namespace snapdeck {

class XcbPointer : public IPointer {
 public:
  XcbPointer(xcb_connection_t* Connection, xcb_window_t Root)
      : connection_(Connection), root_(Root) {}
  TPoint CursorPos() override;
  std::optional<TCursorImage> CursorImage() override;

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_;
};

}  // namespace snapdeck
