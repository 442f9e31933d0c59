#pragma once
// What the two windows need from the desktop, gathered in one place: the hot key, the
// foreground window and its frame, and the screen. Start-up fills it with a back end (the xcb
// one in app/x11); tests fill it with the back end's fakes. The pointers are not owned.

#include "app/backend/HotKey.h"
#include "app/backend/ScreenGrabber.h"
#include "app/backend/WindowQuery.h"

namespace snapdeck {

struct TBackend {
  IHotKey* HotKey = nullptr;
  IWindowQuery* Windows = nullptr;
  IScreenGrabber* Screen = nullptr;
};

}  // namespace snapdeck
