// A keyboard device for a headless sway, which has none: connects to WAYLAND_DISPLAY and makes a
// virtual keyboard on the first seat, always with the same keymap (the keys below, each at a
// fixed code). Without arguments it keeps the keyboard (and so the seat's keyboard capability)
// until it is ended or the compositor goes. With "type KEY..." it types each KEY (a name of the
// table, "ctrl+" before it to hold Control) and ends.
//
// Every keyboard of the tests has this one keymap because a client may read a key through the
// keymap it holds when it handles the key rather than the one that came with it (Qt matches
// shortcuts so): with a keymap per typing, as a typing tool that builds its keymap from the
// keys it types gives, a key handled late would be read as a key of the next keymap.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/harness/virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

// The keys, by their keysym names; a key's code is its index + 1 (its XKB keycode less 8).
constexpr const char* kKeys[] = {
    "a", "b", "c", "d",      "e",      "f",   "g",     "h",         "i",      "j",         "k",
    "l", "m", "n", "o",      "p",      "q",   "r",     "s",         "t",      "u",         "v",
    "w", "x", "y", "z",      "0",      "1",   "2",     "3",         "4",      "5",         "6",
    "7", "8", "9", "Return", "Escape", "Tab", "space", "BackSpace", "Delete", "Control_L",
};
// The real modifier Control of the XKB core set (Shift, Lock, Control, ...).
constexpr std::uint32_t kControlMask = 1u << 2;

std::string Keymap() {
  std::string codes, symbols;
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    const std::string name = "<K" + std::to_string(i + 1) + ">";
    codes += "    " + name + " = " + std::to_string(i + 9) + ";\n";
    symbols += "    key " + name + " { [ " + kKeys[i] + " ] };\n";
  }
  return "xkb_keymap {\n  xkb_keycodes \"tests\" {\n    minimum = 8;\n    maximum = 255;\n" +
         codes +
         "  };\n  xkb_types \"tests\" { include \"complete\" };\n"
         "  xkb_compatibility \"tests\" { include \"complete\" };\n  xkb_symbols \"tests\" {\n" +
         symbols + "    modifier_map Control { <K" + std::to_string(std::size(kKeys)) +
         "> };\n  };\n};\n";
}

// The code of a key name, 0 for none.
std::uint32_t CodeOf(std::string_view Name) {
  for (std::size_t i = 0; i < std::size(kKeys); ++i)
    if (Name == kKeys[i]) return std::uint32_t(i + 1);
  return 0;
}

struct Globals {
  zwp_virtual_keyboard_manager_v1* Manager = nullptr;
  wl_seat* Seat = nullptr;
};

void OnGlobal(void* Data, wl_registry* Registry, std::uint32_t Name, const char* Interface,
              std::uint32_t) {
  auto& globals = *static_cast<Globals*>(Data);
  if (std::strcmp(Interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    globals.Manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(Registry, Name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  else if (std::strcmp(Interface, wl_seat_interface.name) == 0 && globals.Seat == nullptr)
    globals.Seat = static_cast<wl_seat*>(wl_registry_bind(Registry, Name, &wl_seat_interface, 1));
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kListener = {.global = OnGlobal, .global_remove = OnGlobalRemove};

std::uint32_t Now() {
  return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
}

}  // namespace

int main(int argc, char** argv) {
  const bool typing = argc >= 2 && std::strcmp(argv[1], "type") == 0;
  if (argc >= 2 && !typing) {
    std::fprintf(stderr, "virtual_keyboard: usage: virtual_keyboard [type KEY...]\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    std::string_view key = argv[i];
    if (key.starts_with("ctrl+")) key.remove_prefix(5);
    if (CodeOf(key) == 0) {
      std::fprintf(stderr, "virtual_keyboard: no key %s\n", argv[i]);
      return 2;
    }
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "virtual_keyboard: no Wayland display\n");
    return 1;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &globals);
  wl_display_roundtrip(display);
  if (globals.Manager == nullptr || globals.Seat == nullptr) {
    std::fprintf(stderr, "virtual_keyboard: the compositor offers no virtual keyboard\n");
    return 1;
  }
  zwp_virtual_keyboard_v1* keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.Manager, globals.Seat);
  const std::string keymap = Keymap();
  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, keymap.c_str(), keymap.size() + 1) != ssize_t(keymap.size() + 1)) {
    std::fprintf(stderr, "virtual_keyboard: cannot write the keymap\n");
    return 1;
  }
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 std::uint32_t(keymap.size() + 1));
  close(fd);
  wl_display_roundtrip(display);
  if (!typing) {
    // Serves the connection until the compositor goes; a signal ends the program.
    while (wl_display_dispatch(display) >= 0) {
    }
    wl_display_disconnect(display);
    return 0;
  }
  // Each request waits for the compositor to have it, so that what a test does next comes
  // after the key.
  const auto send = [&](auto request) {
    request();
    wl_display_roundtrip(display);
  };
  for (int i = 2; i < argc; ++i) {
    std::string_view key = argv[i];
    const bool control = key.starts_with("ctrl+");
    if (control) key.remove_prefix(5);
    const std::uint32_t code = CodeOf(key);
    if (control) send([&] { zwp_virtual_keyboard_v1_modifiers(keyboard, kControlMask, 0, 0, 0); });
    send([&] { zwp_virtual_keyboard_v1_key(keyboard, Now(), code, 1); });
    send([&] { zwp_virtual_keyboard_v1_key(keyboard, Now(), code, 0); });
    if (control) send([&] { zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0); });
  }
  zwp_virtual_keyboard_v1_destroy(keyboard);
  wl_display_roundtrip(display);
  wl_proxy_destroy(reinterpret_cast<wl_proxy*>(globals.Manager));
  wl_seat_destroy(globals.Seat);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
