#pragma once
// The small wrapper that every xcb call of the back end goes through: replies owned by a
// unique_ptr that frees them, checked requests that come back as an error code, atoms by name,
// and the screen of a connection.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace snapdeck::xcb {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// An xcb reply or event, freed with free().
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Waits for the reply of Cookie through ReplyFunction (xcb_..._reply); null when the server
// answered with an error (which is freed) or the connection is broken.
template <typename ReplyFunction, typename Cookie>
auto Get(xcb_connection_t* Connection, ReplyFunction Function, Cookie C) {
  xcb_generic_error_t* error = nullptr;
  auto* reply = Function(Connection, C, &error);
  std::free(error);
  return Reply<std::remove_pointer_t<decltype(reply)>>(reply);
}

// The error code of a checked request (0: it succeeded).
std::uint8_t Check(xcb_connection_t* Connection, xcb_void_cookie_t Cookie);

// The atom of Name, XCB_ATOM_NONE when the server cannot give one.
xcb_atom_t Atom(xcb_connection_t* Connection, std::string_view Name);

// Screen ScreenNumber of the connection's setup, nullptr when there is no such screen.
xcb_screen_t* Screen(xcb_connection_t* Connection, int ScreenNumber);

// A window property as 32-bit values (CARDINAL, WINDOW, ATOM): nullopt when the window has no
// such property (or Property is XCB_ATOM_NONE); an empty list when the window does not exist
// or the property is not made of 32-bit values.
std::optional<std::vector<std::uint32_t>> Property32(xcb_connection_t* Connection,
                                                     xcb_window_t Window, xcb_atom_t Property,
                                                     xcb_atom_t Type);

}  // namespace snapdeck::xcb
