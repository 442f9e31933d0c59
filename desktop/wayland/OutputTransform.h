#pragma once
// An output's transform (wl_output's 90, 180 and 270 degree turns, each also flipped) undone
// on a copy of the output: the screen copy gives the output's buffer as the output scans it
// out, and the picture is turned back so that it stands as the user sees it.

#include <cstdint>

namespace snapdeck {

struct WaylandFrame;

// Frame as the user sees an output of wl_output transform Transform (0 to 7; any other value
// is taken as 0, the normal one).
WaylandFrame OrientFrame(WaylandFrame Frame, std::int32_t Transform);

}  // namespace snapdeck
