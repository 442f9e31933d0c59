#pragma once
// What the tests of the xcb back end share: a connection to the test's X server, event
// pumping, a test picture painted on the root window, and an independent reading of the
// screen through `xwd -root`.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/harness/XServer.h"

namespace snapdeck::test {

// A connection to DISPLAY, closed at the end of the scope.
class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  xcb_connection_t* get() const { return connection_; }
  operator xcb_connection_t*() const { return connection_; }
  xcb_screen_t* Screen() const { return screen_; }
  xcb_window_t Root() const { return screen_->root; }

 private:
  xcb_connection_t* connection_;
  xcb_screen_t* screen_ = nullptr;
};

// Hands every event that arrives on Connection within Ms milliseconds to Handle.
void PumpEvents(xcb_connection_t* Connection, int Ms,
                const std::function<void(const xcb_generic_event_t*)>& Handle);

// The device pixel of the test picture at (X, Y) for a root window of Depth bits.
std::uint32_t TestPicturePixel(int X, int Y, int Depth);
// Paints the test picture over the whole root window (no window manager must draw there).
void PaintTestPicture(const Connection& C, int Depth);

// The screen as `xwd -root` writes it.
struct XwdImage {
  int Width = 0;
  int Height = 0;
  int BitsPerPixel = 0;
  std::uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;
  // Pixel values, row by row.
  std::vector<std::uint32_t> Pixels;
  // The colormap: entry i as 8-bit red, green, blue.
  std::vector<std::uint32_t> Colors;
  std::uint32_t At(int X, int Y) const {
    return Pixels[std::size_t(Y) * std::size_t(Width) + std::size_t(X)];
  }
};
XwdImage ReadXwdRoot(const XServer& Server);

}  // namespace snapdeck::test
