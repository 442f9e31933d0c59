#pragma once
// The screen copy as a module of its own, which the command line loads only when it speaks to a
// Wayland compositor: the module holds WlrScreenCopy and the Wayland client library it links,
// and hands out the connection behind IWaylandScreenCopy, the one thing that crosses over (no
// exception does). A capture on X11 thus loads neither.

#include <cstdint>
#include <memory>
#include <string>

#include "desktop/wayland/WlrScreenCopy.h"

namespace snapdeck {

// The module's one exported function: connects to the compositor that WAYLAND_DISPLAY names;
// nullptr where none answers (or none is named).
using ScreenCopyConnect = IWaylandScreenCopy*();
inline constexpr const char* kScreenCopyConnect = "snapdeck_connect_screen_copy";

enum TScreenCopyLoad : std::uint8_t { slConnected, slNoCompositor, slNoModule };

// Loads the module at Path (once a process; it stays loaded) and connects through it. nullptr
// with Load slNoModule where the module is missing or unusable, slNoCompositor where no
// compositor answers.
std::unique_ptr<IWaylandScreenCopy> LoadScreenCopy(const std::string& Path, TScreenCopyLoad& Load);

}  // namespace snapdeck
