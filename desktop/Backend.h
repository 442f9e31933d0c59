#pragma once
// What the two windows need from the desktop, gathered in one place: the hot key, the
// foreground window and its frame, and the screen. Start-up fills it with a back end (the xcb
// one in desktop/x11); tests fill it with the back end's fakes. The pointers are not owned.

#include "desktop/HotKey.h"
#include "desktop/ScreenGrabber.h"
#include "desktop/WindowQuery.h"

namespace snapdeck {

struct TBackend {
  IHotKey* HotKey = nullptr;
  IWindowQuery* Windows = nullptr;
  IScreenGrabber* Screen = nullptr;
  // False on a desktop that gives programs no global keys: HotKey then takes registrations
  // and never fires, and the modes that wait for the key say so instead of arming.
  bool GlobalKeys = true;
  // False where the desktop does not tell which window is in front: Windows then finds none.
  bool ForegroundWindowKnown = true;
};

}  // namespace snapdeck
