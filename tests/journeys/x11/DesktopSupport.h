#pragma once
// Steps that the desktop tests of the program share: a wallpaper, waiting until the screen has
// come to rest, a window has been unmapped or mapped or the keyboard is grabbed, and comparing
// pictures with tests/journeys/x11/journey_images.py (Pillow).

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/XServer.h"

namespace snapdeck::test {

// Waits until the window manager and the clients have drawn what the last step changed (a
// frame that turned active, the cursor of a focused xterm); see XServer::WaitScreenAtRest.
// Crop ("WxH+X+Y") watches only that part, where something else on the screen keeps changing
// (a blinking text cursor, whose period a slow reading may span): three readings of it in a
// row, 100 ms apart, are the same; false after thirty seconds of change.
inline bool WaitForScreenAtRest(const XServer& server, const std::string& crop = "") {
  if (crop.empty()) return server.WaitScreenAtRest();
  std::string last;
  int same = 0;
  for (int i = 0; i < 300 && same < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string now =
        server.Run({"sh", "-c", "import -window root -crop " + crop + " rgb:- | md5sum"}).Output;
    same = now == last ? same + 1 : 0;
    last = now;
  }
  return same == 2;
}

// The unmaps and maps of one window, as the X server reports them (StructureNotify) from the
// moment of construction. A window that is hidden only for a moment (the main window while
// "Desktop" grabs, about a tenth of a second) is missed by anything that polls for its state;
// its UnmapNotify is not. A destroyed window counts as unmapped.
class TWindowEvents {
 public:
  enum TKind : std::uint8_t { Unmapped, Mapped };

  explicit TWindowEvents(const std::string& Window)
      : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect),
        window_(xcb_window_t(std::stoul(Window))) {
    if (xcb_connection_has_error(connection_.get()) != 0)
      throw std::runtime_error("no X connection to watch window " + Window);
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Checked, and answered before the constructor returns: no event after it is lost.
    xcb_generic_error_t* error = xcb_request_check(
        connection_.get(),
        xcb_change_window_attributes_checked(connection_.get(), window_, XCB_CW_EVENT_MASK, &mask));
    std::free(error);
    if (error != nullptr) throw std::runtime_error("no window " + Window + " to watch");
  }

  // Waits until an event of Kind comes after the one the last wait found (the first since
  // construction, for the first wait) and takes it; false when none came within TimeoutMs.
  bool WaitFor(TKind Kind, int TimeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
      for (; next_ < events_.size(); ++next_) {
        if (events_[next_] == Kind) {
          ++next_;
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || xcb_connection_has_error(connection_.get()) != 0) return false;
      Read(int(left.count()));
    }
  }

 private:
  // Takes the events the server sent, waiting up to TimeoutMs for the first.
  void Read(int TimeoutMs) {
    xcb_connection_t* c = connection_.get();
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (event == nullptr) {
      pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
      if (::poll(&fd, 1, TimeoutMs) <= 0) return;
      event = xcb_poll_for_event(c);
    }
    for (; event != nullptr; event = xcb_poll_for_event(c)) {
      switch (event->response_type & 0x7F) {
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
          events_.push_back(Unmapped);
          break;
        case XCB_MAP_NOTIFY:
          events_.push_back(Mapped);
          break;
        default:
          break;
      }
      std::free(event);
    }
  }

  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
  xcb_window_t window_;
  std::vector<TKind> events_;
  std::size_t next_ = 0;
};

// Waits until another client holds the keyboard grabbed, at most TimeoutMs; false if none did.
// The selection overlay is a window that the window manager does not manage: it gets keys only
// through the grab it takes at its first paint, and a key pressed before then goes to whatever
// window has the focus. Its frozen picture looks like the screen it covers, so a screen at rest
// does not tell that the overlay has painted. Our own grab is refused while another client holds
// one, and let go at once otherwise.
inline bool WaitKeyboardGrabbedElsewhere(int TimeoutMs = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(nullptr, nullptr), &xcb_disconnect);
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c) != 0) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  for (;;) {
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        c,
        xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool elsewhere = reply != nullptr && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    std::free(reply);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip
    if (elsewhere) return true;
    if (std::chrono::steady_clock::now() >= deadline || xcb_connection_has_error(c) != 0)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Gives the root window a wallpaper of Width x Height pixels whose colour changes along both
// axes (so that a picture taken at the wrong place differs): a pixmap of the root's depth that
// outlives this client, set as the root's background and named in _XROOTPMAP_ID and
// ESETROOT_PMAP_ID, where compositors look for the wallpaper they paint. Waits until the
// screen shows it. For screens of depth 24.
inline void SetWallpaper(const XServer& server, int width, int height) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(c), 0);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, std::uint16_t(width),
                    std::uint16_t(height));
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);
  constexpr int band = 16;  // rows a request, well within the smallest request limit
  std::vector<std::uint32_t> rows(std::size_t(width) * band);
  for (int top = 0; top < height; top += band) {
    const int count = std::min(band, height - top);
    for (int y = 0; y < count; ++y)
      for (int x = 0; x < width; ++x)
        rows[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
            std::uint32_t(x * 255 / width) << 16 | std::uint32_t((top + y) * 255 / height) << 8 |
            std::uint32_t((x + top + y) & 0xFF);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(width),
                  std::uint16_t(count), 0, std::int16_t(top), 0, screen->root_depth,
                  std::uint32_t(std::size_t(width) * std::size_t(count) * 4),
                  reinterpret_cast<const std::uint8_t*>(rows.data()));
  }
  xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
  xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_PIXMAP, 32, 1,
                        &pixmap);
    std::free(atom);
  }
  xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip
  xcb_disconnect(c);
#if defined(__GNUC__) && !defined(__clang__)
  // GCC 12 at -O3 takes the inlined insert of "+" + a string for a copy onto itself of some
  // exabytes (its -Wrestrict false positive on operator+ with a temporary string).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  const std::string corner = "+" + std::to_string(width - 1) + "+" + std::to_string(height - 1);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  const auto shown = server.WaitFor(
      {"sh", "-c", "import -window root -crop 1x1" + corner + " txt:- | grep -qv '#000000'"});
  EXPECT_EQ(shown.ExitCode, 0) << "the wallpaper does not show";
}

// The rectangle of a top-level window's frame: the ancestor that is a child of the root,
// border included, as xwininfo reports it. Left, top, width, height.
inline std::vector<int> FrameGeometry(const XServer& server, std::string window) {
  for (int depth = 0; depth < 8; ++depth) {
    const std::string tree = server.Run({"xwininfo", "-children", "-id", window}).Output;
    const auto at = tree.find("Parent window id: ");
    if (at == std::string::npos) break;
    if (tree.find("(the root window)", at) < tree.find('\n', at)) break;
    window = std::to_string(std::stoul(tree.substr(at + 18), nullptr, 16));
  }
  const std::string out = server.Run({"xwininfo", "-id", window}).Output;
  const auto field = [&](const std::string& name) {
    const auto at = out.find(name);
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + name.size()));
  };
  const int border = field("Border width:");
  return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"),
          field("Width:") + 2 * border, field("Height:") + 2 * border};
}

// What journey_images.py prints for Args, without the line end.
inline std::string JourneyImages(const XServer& server, const std::vector<std::string>& args) {
  std::vector<std::string> command = {"/usr/bin/python3",
                                      SNAPDECK_SOURCE_DIR "/tests/journeys/x11/journey_images.py"};
  command.insert(command.end(), args.begin(), args.end());
  auto out = server.Run(command).Output;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace snapdeck::test
