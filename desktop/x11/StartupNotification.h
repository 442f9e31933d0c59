#pragma once
// The end of a launch's feedback on X11 (the freedesktop startup-notification protocol): a
// launcher that started the program with DESKTOP_STARTUP_ID shows a busy pointer or a spinning
// entry until the program says "remove" for that ID, which a window toolkit says when its
// first window maps. A command-line capture maps no window, so it says it itself.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct xcb_connection_t;

namespace snapdeck {

// The message "remove: ID=..." with the ID quoted where it holds a space, a quote or a
// backslash (those two escaped by a backslash).
std::string StartupRemoveMessage(std::string_view StartupId);

// Message with its terminating NUL byte in the 20-byte pieces of the client messages that carry
// it (the last one padded with NULs).
std::vector<std::array<std::uint8_t, 20>> StartupMessagePieces(std::string_view Message);

// Sends "remove" for StartupId to the root window of Screen, through a window of its own made
// for the purpose, and waits until the server has taken the messages.
void SendStartupRemove(xcb_connection_t* Connection, int Screen, std::string_view StartupId);

}  // namespace snapdeck
