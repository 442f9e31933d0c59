// The pointer position in root-window pixels.

#include "desktop/x11/XcbPointer.h"

#include <xcb/xfixes.h>

#include "desktop/x11/Xcb.h"

namespace snapdeck {

TPoint XcbPointer::CursorPos() {
  const auto reply =
      xcb::Get(connection_, xcb_query_pointer_reply, xcb_query_pointer(connection_, root_));
  if (!reply) return {};
  return {reply->root_x, reply->root_y};
}

std::optional<TCursorImage> XcbPointer::CursorImage() {
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
  if (xfixes == nullptr || !xfixes->present) return std::nullopt;
  // The version must be asked for once before any other XFixes request; 4 is what we know.
  const auto version = xcb::Get(connection_, xcb_xfixes_query_version_reply,
                                xcb_xfixes_query_version(connection_, 4, 0));
  if (!version || version->major_version < 1) return std::nullopt;
  const auto reply = xcb::Get(connection_, xcb_xfixes_get_cursor_image_reply,
                              xcb_xfixes_get_cursor_image(connection_));
  if (!reply || reply->width == 0 || reply->height == 0) return std::nullopt;
  const std::size_t count = std::size_t(reply->width) * reply->height;
  if (xcb_xfixes_get_cursor_image_cursor_image_length(reply.get()) < int(count))
    return std::nullopt;
  const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
  TCursorImage image;
  image.Position = {reply->x, reply->y};
  image.HotSpot = {reply->xhot, reply->yhot};
  image.Width = reply->width;
  image.Height = reply->height;
  image.Pixels.assign(pixels, pixels + count);
  return image;
}

}  // namespace snapdeck
