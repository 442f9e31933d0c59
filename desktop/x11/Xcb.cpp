// The xcb wrapper's helpers.

#include "desktop/x11/Xcb.h"

#include <string>

namespace snapdeck::xcb {

std::uint8_t Check(xcb_connection_t* Connection, xcb_void_cookie_t Cookie) {
  Reply<xcb_generic_error_t> error(xcb_request_check(Connection, Cookie));
  return error ? error->error_code : 0;
}

xcb_atom_t Atom(xcb_connection_t* Connection, std::string_view Name) {
  const auto reply = Get(Connection, xcb_intern_atom_reply,
                         xcb_intern_atom(Connection, 0, std::uint16_t(Name.size()), Name.data()));
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_screen_t* Screen(xcb_connection_t* Connection, int ScreenNumber) {
  const xcb_setup_t* setup = xcb_get_setup(Connection);
  if (setup == nullptr) return nullptr;
  auto it = xcb_setup_roots_iterator(setup);
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it))
    if (i == ScreenNumber) return it.data;
  return nullptr;
}

std::optional<std::vector<std::uint32_t>> Property32(xcb_connection_t* Connection,
                                                     xcb_window_t Window, xcb_atom_t Property,
                                                     xcb_atom_t Type) {
  if (Property == XCB_ATOM_NONE) return std::nullopt;
  const auto reply = Get(Connection, xcb_get_property_reply,
                         xcb_get_property(Connection, 0, Window, Property, Type, 0, 1024));
  if (!reply) return std::vector<std::uint32_t>{};
  if (reply->type == XCB_ATOM_NONE) return std::nullopt;
  if (reply->format != 32) return std::vector<std::uint32_t>{};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<std::uint32_t>(values, values + count);
}

}  // namespace snapdeck::xcb
