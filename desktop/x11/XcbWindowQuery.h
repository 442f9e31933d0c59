#pragma once
// The foreground window of an X display and its rectangle: _NET_ACTIVE_WINDOW of the root
// window where the window manager offers it, otherwise the input focus; the rectangle of the
// window manager's frame around it, title bar included, without the invisible shadow of a
// client-side-decorated window.

#include <xcb/xcb.h>

#include <set>

#include "desktop/WindowQuery.h"
#include "desktop/x11/X11Geometry.h"

namespace snapdeck {

class XcbWindowQuery : public IWindowQuery {
 public:
  XcbWindowQuery(xcb_connection_t* Connection, xcb_window_t Root);

  WindowId ForegroundWindow() override;
  std::optional<TRect> WindowRect(WindowId Window) override;
  void AddOwnWindow(WindowId Window) override { own_.insert(Window); }

 private:
  // The ancestor of Window that is a child of the root (Window itself when it is one); 0 when
  // Window does not exist or is the root.
  xcb_window_t TopLevel(xcb_window_t Window);
  bool IsViewable(xcb_window_t Window);
  x11::Extents ExtentsProperty(xcb_window_t Window, xcb_atom_t Property);

  xcb_connection_t* connection_;
  xcb_window_t root_;
  xcb_atom_t activeWindow_;
  xcb_atom_t frameExtents_;
  xcb_atom_t gtkFrameExtents_;
  std::set<WindowId> own_;
};

}  // namespace snapdeck
