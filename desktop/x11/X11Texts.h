#pragma once
// Fixed texts of the X11 back end that the program's messages use too, in a header without any
// xcb type, so that the command line can name them without reading xcb's headers.

namespace snapdeck {

// Why the screen cannot be read once the X server has gone.
inline constexpr const char* kXServerClosed = "the X server closed the connection";

}  // namespace snapdeck
