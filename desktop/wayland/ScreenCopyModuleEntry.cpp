// The entry of the screen-copy module: the connection made here, with the module's own
// C++ runtime, and handed out behind the interface.

#include <new>
#include <type_traits>

#include "desktop/wayland/ScreenCopyModule.h"

extern "C" __attribute__((visibility("default"))) snapdeck::IWaylandScreenCopy*
snapdeck_connect_screen_copy() {
  using namespace snapdeck;
  static_assert(std::is_same_v<decltype(snapdeck_connect_screen_copy), ScreenCopyConnect>);
  // One connection: the one that reads the screen tells whether a compositor answers.
  if (!WaylandDisplayNamed()) return nullptr;
  try {
    return WlrScreenCopy::Connect().release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
