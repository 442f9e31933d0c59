// A pointer device for a headless sway, which has none: connects to WAYLAND_DISPLAY, makes a
// virtual pointer on the default seat and keeps it (and so the seat's pointer capability)
// until it is ended or the compositor goes. The tests then move and press it through sway's
// IPC (seat seat0 cursor set/press/release).

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tests/harness/wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Globals {
  zwlr_virtual_pointer_manager_v1* Manager = nullptr;
};

void OnGlobal(void* Data, wl_registry* Registry, std::uint32_t Name, const char* Interface,
              std::uint32_t) {
  auto& globals = *static_cast<Globals*>(Data);
  if (std::strcmp(Interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    globals.Manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(Registry, Name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kListener = {OnGlobal, OnGlobalRemove};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "virtual_pointer: no Wayland display\n");
    return 1;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &globals);
  wl_display_roundtrip(display);
  if (globals.Manager == nullptr) {
    std::fprintf(stderr, "virtual_pointer: the compositor offers no virtual pointer\n");
    return 1;
  }
  zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.Manager, nullptr);
  // Serves the connection until the compositor goes; a signal ends the program.
  while (wl_display_dispatch(display) >= 0) {
  }
  wl_display_disconnect(display);
  return 0;
}
