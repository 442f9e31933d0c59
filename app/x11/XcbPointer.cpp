// The pointer position in root-window pixels.

#include "app/x11/XcbPointer.h"

#include "app/x11/Xcb.h"

namespace snapdeck {

TPoint XcbPointer::CursorPos() {
  const auto reply =
      xcb::Get(connection_, xcb_query_pointer_reply, xcb_query_pointer(connection_, root_));
  if (!reply) return {};
  return {reply->root_x, reply->root_y};
}

}  // namespace snapdeck
