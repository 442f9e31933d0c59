// Foreground window and window rectangles on X11.

#include "desktop/x11/XcbWindowQuery.h"

#include "desktop/x11/Xcb.h"
#include "platform/Geometry.h"

namespace snapdeck {

XcbWindowQuery::XcbWindowQuery(xcb_connection_t* Connection, xcb_window_t Root)
    : connection_(Connection),
      root_(Root),
      activeWindow_(xcb::Atom(Connection, "_NET_ACTIVE_WINDOW")),
      frameExtents_(xcb::Atom(Connection, "_NET_FRAME_EXTENTS")),
      gtkFrameExtents_(xcb::Atom(Connection, "_GTK_FRAME_EXTENTS")) {}

bool XcbWindowQuery::IsViewable(xcb_window_t Window) {
  const auto attributes = xcb::Get(connection_, xcb_get_window_attributes_reply,
                                   xcb_get_window_attributes(connection_, Window));
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_window_t XcbWindowQuery::TopLevel(xcb_window_t Window) {
  // A window tree is shallow; the bound only guards against a server that lies.
  for (int depth = 0; depth < 64 && Window != XCB_NONE && Window != root_; ++depth) {
    const auto tree =
        xcb::Get(connection_, xcb_query_tree_reply, xcb_query_tree(connection_, Window));
    if (!tree) return XCB_NONE;
    if (tree->parent == root_) return Window;
    Window = tree->parent;
  }
  return XCB_NONE;
}

WindowId XcbWindowQuery::ForegroundWindow() {
  xcb_window_t window = XCB_NONE;
  const auto active = xcb::Property32(connection_, root_, activeWindow_, XCB_ATOM_WINDOW);
  if (active) {
    if (!active->empty()) window = active->front();
  } else {
    // No window manager offers the active window: take the input focus and its top level.
    const auto focus =
        xcb::Get(connection_, xcb_get_input_focus_reply, xcb_get_input_focus(connection_));
    if (focus && focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT)
      window = TopLevel(focus->focus);
  }
  if (window == XCB_NONE || window == root_ || own_.contains(window)) return 0;
  if (!IsViewable(window)) return 0;
  // A window that the window manager does not manage (override-redirect, such as openbox's own
  // focus window, which has the focus when no window does) or that lies wholly off the screen
  // (that one at -100,-100) is no foreground window.
  const auto attributes = xcb::Get(connection_, xcb_get_window_attributes_reply,
                                   xcb_get_window_attributes(connection_, window));
  if (!attributes || attributes->override_redirect != 0) return 0;
  const auto rect = WindowRect(window);
  const auto screen =
      xcb::Get(connection_, xcb_get_geometry_reply, xcb_get_geometry(connection_, root_));
  if (!rect || !screen ||
      !ClipBounds(rect->Left, rect->Top, rect->Width(), rect->Height(),
                  Bounds(0, 0, screen->width, screen->height)))
    return 0;
  return window;
}

x11::Extents XcbWindowQuery::ExtentsProperty(xcb_window_t Window, xcb_atom_t Property) {
  const auto values = xcb::Property32(connection_, Window, Property, XCB_ATOM_CARDINAL);
  if (!values || values->size() < 4) return {};
  const auto& v = *values;
  return {std::int32_t(v[0]), std::int32_t(v[1]), std::int32_t(v[2]), std::int32_t(v[3])};
}

std::optional<TRect> XcbWindowQuery::WindowRect(WindowId Window) {
  if (Window == XCB_NONE) return std::nullopt;
  const xcb_window_t top = TopLevel(Window);
  if (top == XCB_NONE) return std::nullopt;

  // A reparenting window manager's frame is the top level: its box is the whole window.
  // Otherwise the window manager may draw a frame around the client and say how wide it is.
  const auto geometry =
      xcb::Get(connection_, xcb_get_geometry_reply, xcb_get_geometry(connection_, top));
  if (!geometry) return std::nullopt;
  const auto origin = xcb::Get(connection_, xcb_translate_coordinates_reply,
                               xcb_translate_coordinates(connection_, top, root_, 0, 0));
  if (!origin) return std::nullopt;
  // Coordinates of 16 bits and a border of 16 bits: the outer box fits 32 bits.
  const std::int32_t border = geometry->border_width;
  const TRect outer = Bounds(origin->dst_x - border, origin->dst_y - border,
                             geometry->width + 2 * border, geometry->height + 2 * border);
  const x11::Extents frame =
      top == Window ? ExtentsProperty(Window, frameExtents_) : x11::Extents{};
  const x11::Extents shadow = ExtentsProperty(Window, gtkFrameExtents_);
  return x11::WindowRectangle(outer, frame, shadow);
}

}  // namespace snapdeck
