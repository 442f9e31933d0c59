#pragma once
// What the two windows need from the desktop, gathered in one place: the interfaces a back end
// offers (the hot key, the foreground window and its frame, the screen, the pointer) and what it
// can do with them. Shared code asks what the back end can do, never which one it is. Start-up
// fills it with the back end it opens; tests fill it with the fakes. The pointers are not owned.

#include "desktop/HotKey.h"
#include "desktop/Pointer.h"
#include "desktop/ScreenGrabber.h"
#include "desktop/WindowQuery.h"

namespace snapdeck {

// What a back end can do. The defaults are a desktop that can do everything, as the fakes can.
struct TBackendCapabilities {
  // Global keys: the hot key fires whichever window has the focus. Without them HotKey takes
  // registrations and never fires, and the modes that wait for the key say so instead of
  // arming.
  bool GlobalKeys = true;
  // A foreground window: Windows tells which window is in front. Without it Windows finds none.
  bool ForegroundWindow = true;
  // A pointer picture: Pointer gives the pointer's picture, which a capture may draw in.
  bool PointerPicture = true;
  // The pointer in the copies: the desktop draws the pointer into the screen's copies itself
  // once IScreenGrabber::SetDrawPointer asks for it (where no program may read its picture).
  bool PointerInCopies = false;
  // A live screen: the screen can be copied at any moment as it is shown, so a selection is
  // grabbed from the screen where the overlay still stands. Without it (a frozen screen) the
  // selection is cut from the frozen picture the overlay shows: a copy could come before the
  // desktop shows the overlay's clean repaint, and would carry the pointer.
  bool LiveScreen = true;
  // The program places its own windows. Without it the overlay asks for the whole output of the
  // screen it covers instead of a rectangle.
  bool PlacesWindows = true;
  // Screen frames: the screen can be copied again and again, as fast as a recording asks.
  // Without it each copy is a screenshot that the desktop hands out on request (and may ask
  // the user about), and recording is not available.
  bool ScreenFrames = true;
};

struct TBackend {
  IHotKey* HotKey = nullptr;
  IWindowQuery* Windows = nullptr;
  IScreenGrabber* Screen = nullptr;
  // The pointer; nullptr where the desktop gives no program its picture.
  IPointer* Pointer = nullptr;
  TBackendCapabilities Can;
};

}  // namespace snapdeck
