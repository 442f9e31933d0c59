// The "remove" message of the startup-notification protocol, as client messages to the root
// window: _NET_STARTUP_INFO_BEGIN for the first 20 bytes, _NET_STARTUP_INFO for the rest.

#include "desktop/x11/StartupNotification.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace snapdeck {

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

}  // namespace

std::string StartupRemoveMessage(std::string_view StartupId) {
  const bool quote = StartupId.find_first_of(" \"\\") != std::string_view::npos;
  std::string value;
  for (const char c : StartupId) {
    if (c == '"' || c == '\\') value += '\\';
    value += c;
  }
  return "remove: ID=" + (quote ? "\"" + value + "\"" : value);
}

std::vector<std::array<std::uint8_t, 20>> StartupMessagePieces(std::string_view Message) {
  std::vector<std::array<std::uint8_t, 20>> pieces;
  // The NUL that ends the message travels too.
  const std::size_t total = Message.size() + 1;
  for (std::size_t at = 0; at < total; at += 20) {
    std::array<std::uint8_t, 20> piece{};
    const std::size_t count =
        std::min<std::size_t>(20, Message.size() > at ? Message.size() - at : 0);
    std::copy_n(Message.begin() + static_cast<std::ptrdiff_t>(at), count, piece.begin());
    pieces.push_back(piece);
  }
  return pieces;
}

void SendStartupRemove(xcb_connection_t* Connection, int Screen, std::string_view StartupId) {
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(Connection));
  for (int i = 0; i < Screen && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return;
  const xcb_window_t root = screens.data->root;
  const xcb_atom_t begin = Atom(Connection, "_NET_STARTUP_INFO_BEGIN");
  const xcb_atom_t more = Atom(Connection, "_NET_STARTUP_INFO");
  if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE) return;
  // The messages name a window of the sender's, unmapped and never shown.
  const xcb_window_t sender = xcb_generate_id(Connection);
  const std::uint32_t overrideRedirect = 1;
  xcb_create_window(Connection, XCB_COPY_FROM_PARENT, sender, root, -100, -100, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                    &overrideRedirect);
  bool first = true;
  for (const auto& piece : StartupMessagePieces(StartupRemoveMessage(StartupId))) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 8;
    event.window = sender;
    event.type = first ? begin : more;
    std::copy(piece.begin(), piece.end(), event.data.data8);
    xcb_send_event(Connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                   reinterpret_cast<const char*>(&event));
    first = false;
  }
  xcb_destroy_window(Connection, sender);
  // A round trip: the server has sent the messages on before the program goes.
  std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
}

}  // namespace snapdeck
