#pragma once
// Which desktop back end the program talks to: Wayland in a Wayland session (WAYLAND_DISPLAY
// set, or XDG_SESSION_TYPE=wayland), even where DISPLAY names an XWayland server too, and X11
// otherwise. "--backend x11|wayland" on the command line, or SNAPDECK_BACKEND, forces one.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace snapdeck {

enum TBackendKind : std::uint8_t { bkX11, bkWayland };

struct TBackendChoice {
  // Empty when the choice failed; Error then holds the one line to print.
  std::optional<TBackendKind> Kind;
  std::string Error;
};

// The value of an environment variable, nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* Name)>;

// The lookup in the process's own environment.
std::optional<std::string> ProcessEnvironment(const char* Name);

// Chooses from the environment and Forced (the value given to --backend, when given). A
// forced name other than "x11" or "wayland" is an error, as is a session with neither display.
TBackendChoice ChooseBackend(const std::optional<std::string>& Forced,
                             const EnvironmentLookup& Environment);

// Takes "--backend NAME" or "--backend=NAME" out of Arguments (the program's arguments after
// its name) and returns NAME; nullopt when there is none. A "--backend" without a name gives
// an empty NAME, which ChooseBackend refuses.
std::optional<std::string> TakeBackendOption(std::vector<std::string>& Arguments);

}  // namespace snapdeck
