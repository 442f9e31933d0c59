#pragma once
// The monitors of an X screen from RandR: its 1.5 monitors where the server has them,
// otherwise every output that drives a CRTC.

#include <xcb/xcb.h>

#include <vector>

#include "desktop/ScreenGrabber.h"

namespace snapdeck {

// The monitors of the screen whose root window is Root, in the server's order, the primary
// one marked; empty without RandR (or when no output is lit).
std::vector<TMonitor> QueryMonitors(xcb_connection_t* Connection, xcb_window_t Root);

}  // namespace snapdeck
