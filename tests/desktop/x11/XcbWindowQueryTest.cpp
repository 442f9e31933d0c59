// The foreground window and its rectangle on a real X server: under openbox against xdotool
// and `xwininfo -frame`, without a window manager through the input focus, and with the
// properties a non-reparenting window manager and a client-side-decorated window set.

#include <gtest/gtest.h>

#include <sstream>

#include "desktop/x11/Xcb.h"
#include "desktop/x11/XcbWindowQuery.h"
#include "tests/desktop/x11/XcbTestSupport.h"

namespace snapdeck::test {
namespace {

// The rectangle of Window's frame as xwininfo tells it: the ancestor whose parent is the root
// window (the window manager's frame, or Window itself), border included.
TRect XwininfoFrame(const XServer& server, unsigned long window) {
  for (int depth = 0; depth < 8; ++depth) {
    const std::string tree =
        server.Run({"xwininfo", "-children", "-id", std::to_string(window)}).Output;
    const auto at = tree.find("Parent window id: ");
    if (at == std::string::npos) break;
    if (tree.find("(the root window)", at) < tree.find('\n', at)) break;
    window = std::stoul(tree.substr(at + 18), nullptr, 16);
  }
  const std::string out = server.Run({"xwininfo", "-id", std::to_string(window)}).Output;
  const auto field = [&](const std::string& name) {
    const auto at = out.find(name);
    EXPECT_NE(at, std::string::npos) << name << " missing in " << out;
    return at == std::string::npos ? 0 : std::stoi(out.substr(at + name.size()));
  };
  const int x = field("Absolute upper-left X:");
  const int y = field("Absolute upper-left Y:");
  const int border = field("Border width:");
  // The upper-left corner is the outer one, the size the inside of the border.
  return {x, y, x + field("Width:") + 2 * border, y + field("Height:") + 2 * border};
}

unsigned long ActiveWindow(const XServer& server) {
  return std::stoul(server.Run({"xdotool", "getactivewindow"}).Output);
}

void SetCardinals(const Connection& c, xcb_window_t window, const char* name,
                  std::vector<std::uint32_t> values) {
  xcb_change_property(
      c, XCB_PROP_MODE_REPLACE, window, xcb::Atom(c, name),
      std::string_view(name) == "_NET_ACTIVE_WINDOW" ? XCB_ATOM_WINDOW : XCB_ATOM_CARDINAL, 32,
      std::uint32_t(values.size()), values.data());
  xcb_flush(c);
}

TEST(XcbWindowQuery, ActiveXtermAndItsFrame) {
  SNAPDECK_REQUIRE_XVFB();
  XServer server;
  const unsigned long back = server.StartXterm("back", "60x20+400+300");
  const unsigned long front = server.StartXterm("front", "40x10+50+60");
  server.Activate(std::to_string(front));
  Connection c;
  XcbWindowQuery query(c.get(), c.Root());

  const WindowId found = query.ForegroundWindow();
  EXPECT_EQ(found, ActiveWindow(server));
  EXPECT_EQ(found, front);
  const auto rect = query.WindowRect(found);
  ASSERT_TRUE(rect);
  const TRect frame = XwininfoFrame(server, front);
  EXPECT_EQ(*rect, frame);
  // openbox puts a title bar above the client: the rectangle is taller than the client.
  const auto client =
      xcb::Get(c.get(), xcb_get_geometry_reply, xcb_get_geometry(c, xcb_window_t(front)));
  ASSERT_TRUE(client);
  EXPECT_GT(rect->Bottom - rect->Top, client->height);

  server.Activate(std::to_string(back));
  EXPECT_EQ(query.ForegroundWindow(), back);
  EXPECT_EQ(*query.WindowRect(back), XwininfoFrame(server, back));
}

TEST(XcbWindowQuery, OwnUnmappedAndVanishedWindowsCountAsNone) {
  SNAPDECK_REQUIRE_XVFB();
  XServer server;
  const pid_t pid = server.Start({"xterm", "-T", "gone", "-e", "sleep", "600"});
  const auto found = server.WaitFor({"xdotool", "search", "--onlyvisible", "--name", "^gone$"});
  ASSERT_EQ(found.ExitCode, 0);
  const unsigned long window = std::stoul(found.Output);
  server.Activate(std::to_string(window));
  Connection c;
  XcbWindowQuery query(c.get(), c.Root());
  ASSERT_EQ(query.ForegroundWindow(), window);

  query.AddOwnWindow(WindowId(window));
  EXPECT_EQ(query.ForegroundWindow(), 0u);

  XcbWindowQuery other(c.get(), c.Root());
  server.Stop(pid);
  server.WaitFor({"sh", "-c", "! xwininfo -id " + std::to_string(window) + " >/dev/null 2>&1"});
  EXPECT_EQ(other.ForegroundWindow(), 0u);
  EXPECT_FALSE(other.WindowRect(WindowId(window)));
  EXPECT_FALSE(other.WindowRect(0));
}

TEST(XcbWindowQuery, WithoutWindowManagerTheInputFocusCounts) {
  SNAPDECK_REQUIRE_XVFB();
  XServer server({.WindowManager = false});
  const unsigned long window = server.StartXterm("plain", "40x10+30+40");
  Connection c;
  XcbWindowQuery query(c.get(), c.Root());

  // At start the focus is PointerRoot: no window.
  EXPECT_EQ(query.ForegroundWindow(), 0u);
  server.Run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
  EXPECT_EQ(query.ForegroundWindow(), window);
  // No frame: the rectangle is the client's own, border included.
  EXPECT_EQ(*query.WindowRect(WindowId(window)), XwininfoFrame(server, window));

  xcb_set_input_focus(c, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
  xcb_flush(c);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  EXPECT_EQ(query.ForegroundWindow(), 0u);
}

// openbox with no window of a client: the focus sits on openbox's own window, 1 x 1 at
// -100,-100 and override-redirect, and _NET_ACTIVE_WINDOW is not set. That is no foreground
// window, nor is a window wholly off the screen, nor one that is override-redirect.
TEST(XcbWindowQuery, TheWindowManagersOwnAndOffScreenWindowsAreNone) {
  SNAPDECK_REQUIRE_XVFB();
  {
    XServer server;
    Connection c;
    EXPECT_EQ(XcbWindowQuery(c.get(), c.Root()).ForegroundWindow(), 0u);
  }
  XServer server({.WindowManager = false});
  Connection c;
  XcbWindowQuery query(c.get(), c.Root());
  const auto window = [&](std::int16_t x, std::int16_t y, std::uint32_t overrideRedirect) {
    const xcb_window_t id = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, c.Root(), x, y, 40, 30, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
    xcb_map_window(c, id);
    return id;
  };
  const xcb_window_t shown = window(100, 50, 0), away = window(3000, 2000, 0),
                     unmanaged = window(10, 10, 1);
  SetCardinals(c, c.Root(), "_NET_ACTIVE_WINDOW", {shown});
  ASSERT_EQ(query.ForegroundWindow(), shown);
  for (const xcb_window_t none : {away, unmanaged}) {
    SetCardinals(c, c.Root(), "_NET_ACTIVE_WINDOW", {none});
    EXPECT_EQ(query.ForegroundWindow(), 0u) << none;
  }
}

TEST(XcbWindowQuery, FrameExtentsAddAndShadowMarginsDrop) {
  SNAPDECK_REQUIRE_XVFB();
  XServer server({.WindowManager = false});
  Connection c;
  // A client window at (100, 50), 400 x 300, as a non-reparenting window manager leaves it.
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, c.Root(), 100, 50, 400, 300, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_map_window(c, window);
  SetCardinals(c, c.Root(), "_NET_ACTIVE_WINDOW", {window});
  XcbWindowQuery query(c.get(), c.Root());
  ASSERT_EQ(query.ForegroundWindow(), window);
  EXPECT_EQ(*query.WindowRect(window), (TRect{100, 50, 500, 350}));

  SetCardinals(c, window, "_NET_FRAME_EXTENTS", {4, 5, 24, 6});
  EXPECT_EQ(*query.WindowRect(window), (TRect{96, 26, 505, 356}));

  SetCardinals(c, window, "_NET_FRAME_EXTENTS", {0, 0, 0, 0});
  SetCardinals(c, window, "_GTK_FRAME_EXTENTS", {20, 22, 14, 30});
  EXPECT_EQ(*query.WindowRect(window), (TRect{120, 64, 478, 320}));

  // The window manager offers the property, but nothing is active: no foreground window, and
  // no falling back to the focus.
  SetCardinals(c, c.Root(), "_NET_ACTIVE_WINDOW", {0});
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_NONE, window, XCB_CURRENT_TIME);
  EXPECT_EQ(query.ForegroundWindow(), 0u);

  // An unmapped window is no foreground window.
  SetCardinals(c, c.Root(), "_NET_ACTIVE_WINDOW", {window});
  xcb_unmap_window(c, window);
  EXPECT_EQ(query.ForegroundWindow(), 0u);
}

}  // namespace
}  // namespace snapdeck::test
