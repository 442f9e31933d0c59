#pragma once
// The program's X server session: the xcb back end assembled on the connection that Qt opened,
// handed to the windows as a TBackend. The header names no xcb type beyond the connection's
// forward declaration, so the Qt side can hold it.

#include <cstdint>
#include <memory>
#include <optional>

#include "desktop/Backend.h"
#include "desktop/Pointer.h"

struct xcb_connection_t;

namespace snapdeck {

class XcbHotKey;
class XcbPointer;
class XcbScreenDevice;
class XcbScreenGrabber;
class XcbWindowQuery;

// Whether an X server can be reached through DISPLAY; opens a connection and closes it again.
bool CanOpenX11Display();

// The visual for the program's windows on DISPLAY's default screen, which Qt's widgets can only
// paint on when it is TrueColor of 15 bits or more: 0 where the root visual is such a visual,
// else the id of one the screen offers at another depth (24, 32, 16 or 15 bits, in that order
// of preference), nullopt where it offers none (an 8-bit PseudoColor screen). Opens a
// connection and closes it again.
std::optional<std::uint32_t> WidgetVisual();

class X11Session {
 public:
  // Installs the display's screen device for every bitmap made from now on. The connection must
  // outlive the session.
  explicit X11Session(xcb_connection_t* Connection);
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  TBackend Backend();
  IHotKey& HotKey();
  // Offers one event of the connection (an xcb_generic_event_t, as Qt's native event filter
  // gets it for the type "xcb_generic_event_t") to the hot key; true for the events that are
  // the hot key's own, which the program should then swallow.
  bool HandleNativeEvent(const void* XcbEvent);
  IWindowQuery& Windows();
  IPointer& Pointer();

 private:
  std::shared_ptr<XcbScreenDevice> device_;
  std::unique_ptr<XcbScreenGrabber> screen_;
  std::unique_ptr<XcbHotKey> hotKey_;
  std::unique_ptr<XcbWindowQuery> windows_;
  std::unique_ptr<XcbPointer> pointer_;
};

}  // namespace snapdeck
