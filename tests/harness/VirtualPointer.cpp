// A pointer device for a headless sway, which has none: connects to WAYLAND_DISPLAY and makes a
// virtual pointer on the default seat. Without arguments it keeps it (and so the seat's
// pointer capability) until it is ended or the compositor goes. sway's IPC cursor commands
// send clients no pointer frame, and Qt acts on a pointer's events only at the frame, so the
// tests move and press through this helper instead. With
// "drag X1 Y1 X2 Y2 WIDTH HEIGHT" it moves to (X1, Y1) of a WIDTH x HEIGHT layout, presses the
// left button, moves half way and on to (X2, Y2), releases it there and ends: each step is one
// frame, as a real mouse sends them, so that clients that wait for the frame act on it.

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
const wl_registry_listener kListener = {.global = OnGlobal, .global_remove = OnGlobalRemove};

}  // namespace

int main(int argc, char** argv) {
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
  zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.Manager, nullptr);
  if (argc == 8 && std::strcmp(argv[1], "drag") == 0) {
    std::uint32_t at[6];
    for (int i = 0; i < 6; ++i) at[i] = std::uint32_t(std::strtoul(argv[i + 2], nullptr, 10));
    const std::uint32_t width = at[4], height = at[5];
    // Each event is stamped with the time it is sent, in milliseconds of the monotonic clock, as
    // a real device's are: stamps that started anew with each drag would make two clicks near
    // one place in two drags, seconds apart, a double click.
    std::uint32_t time = 0;
    const auto step = [&](auto request) {
      time = std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
      request();
      zwlr_virtual_pointer_v1_frame(pointer);
      wl_display_roundtrip(display);
    };
    const std::uint32_t kLeftButton = 0x110;  // BTN_LEFT
    step([&] {
      zwlr_virtual_pointer_v1_motion_absolute(pointer, time, at[0], at[1], width, height);
    });
    step([&] { zwlr_virtual_pointer_v1_button(pointer, time, kLeftButton, 1); });
    step([&] {
      zwlr_virtual_pointer_v1_motion_absolute(pointer, time, (at[0] + at[2]) / 2,
                                              (at[1] + at[3]) / 2, width, height);
    });
    step([&] {
      zwlr_virtual_pointer_v1_motion_absolute(pointer, time, at[2], at[3], width, height);
    });
    step([&] { zwlr_virtual_pointer_v1_button(pointer, time, kLeftButton, 0); });
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    // The manager's own destructor request is not described: its proxy goes on this side
    // only, as the connection ends anyway.
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(globals.Manager));
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
  }
  // Serves the connection until the compositor goes; a signal ends the program.
  while (wl_display_dispatch(display) >= 0) {
  }
  wl_display_disconnect(display);
  return 0;
}
