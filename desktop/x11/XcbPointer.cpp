// The pointer position in root-window pixels.

#include "desktop/x11/XcbPointer.h"

#include <xcb/xfixes.h>

#include <cstring>
#include <string_view>

#include "desktop/x11/Xcb.h"

namespace snapdeck {

namespace {

// XInput 2's event types of a button, in a generic event of the extension.
constexpr std::uint16_t kXiButtonPress = 4;
constexpr std::uint16_t kXiButtonRelease = 5;
// Where an XInput 2 device event holds root_x and root_y (16.16 fixed point) as xcb hands it
// over: the wire's 32 bytes of header and fields with xcb's full_sequence after them.
constexpr std::size_t kXiRootXOffset = 36;
constexpr std::size_t kXiRootYOffset = 40;
constexpr std::size_t kXiEventTypeOffset = 8;

std::int32_t ReadInt32(const xcb_generic_event_t* Event, std::size_t Offset) {
  std::int32_t value = 0;
  std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(Event) + Offset, sizeof value);
  return value;
}

}  // namespace

XcbPointer::XcbPointer(xcb_connection_t* Connection, xcb_window_t Root)
    : connection_(Connection), root_(Root) {
  constexpr std::string_view kXInput = "XInputExtension";
  const auto xinput =
      xcb::Get(Connection, xcb_query_extension_reply,
               xcb_query_extension(Connection, std::uint16_t(kXInput.size()), kXInput.data()));
  if (xinput && xinput->present) xinputOpcode_ = xinput->major_opcode;
}

void XcbPointer::NoteEvent(const xcb_generic_event_t* Event) {
  if (Event == nullptr) return;
  const int type = Event->response_type & 0x7F;
  if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
    const auto* button = reinterpret_cast<const xcb_button_press_event_t*>(Event);
    (type == XCB_BUTTON_PRESS ? press_ : release_) = TPoint{button->root_x, button->root_y};
    return;
  }
  if (type != XCB_GE_GENERIC || xinputOpcode_ == 0) return;
  const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(Event);
  if (generic->extension != xinputOpcode_) return;
  std::uint16_t kind = 0;
  std::memcpy(&kind, reinterpret_cast<const std::uint8_t*>(Event) + kXiEventTypeOffset,
              sizeof kind);
  if (kind != kXiButtonPress && kind != kXiButtonRelease) return;
  // The whole pixel the position lies in (an arithmetic shift keeps negative positions).
  const TPoint at{ReadInt32(Event, kXiRootXOffset) >> 16, ReadInt32(Event, kXiRootYOffset) >> 16};
  (kind == kXiButtonPress ? press_ : release_) = at;
}

std::optional<TPoint> XcbPointer::ButtonPosition(bool Press) {
  return Press ? press_ : release_;
}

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
