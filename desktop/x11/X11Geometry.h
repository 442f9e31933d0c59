#pragma once
// The arithmetic of the X11 back end that needs no display: the rectangle of a framed window, the
// lock-modifier variants of a key grab and the keysym of a letter key. Kept apart from the xcb
// calls so that it is tested on its own.

#include <cstdint>
#include <vector>

#include "desktop/BackendTypes.h"

namespace snapdeck::x11 {

// Frame widths as _NET_FRAME_EXTENTS and _GTK_FRAME_EXTENTS give them: left, right, top,
// bottom.
struct Extents {
  std::int32_t Left = 0;
  std::int32_t Right = 0;
  std::int32_t Top = 0;
  std::int32_t Bottom = 0;
};

// The rectangle of a window whose outer box (the frame when the window manager framed it,
// otherwise the client itself) is Outer in root coordinates: grown by the frame extents
// that a non-reparenting window manager draws around it, and shrunk by the invisible shadow
// margins of a client-side-decorated window.
TRect WindowRectangle(const TRect& Outer, const Extents& Frame, const Extents& Shadow);

// Every combination of the lock modifiers (Caps Lock, Num Lock, Scroll Lock masks) added to
// Modifiers, without repeats; masks of 0 (a lock that is not mapped) add nothing.
std::vector<std::uint16_t> LockVariants(std::uint16_t Modifiers, std::uint16_t CapsLock,
                                        std::uint16_t NumLock, std::uint16_t ScrollLock);

// The keysym of the lower-case letter for the virtual-key codes 65 to 90 ('A' to 'Z'); 0 for
// every other code, which names no key.
std::uint32_t LetterKeysym(unsigned VirtualKey);

}  // namespace snapdeck::x11
