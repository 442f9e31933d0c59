// The capture modes against a fake host that records every call it gets.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/capture/CaptureModes.h"
#include "app/capture/Texts.h"

namespace snapdeck {
namespace {

std::string Rect(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + " " + std::to_string(r.Width()) +
         "x" + std::to_string(r.Height());
}

class FakeHost : public ICaptureHost {
 public:
  std::vector<std::string> calls;
  bool hotKeyRegistered = true;
  bool globalKeys = true;
  bool foregroundKnown = true;
  WindowId foreground = 0;
  std::optional<TRect> windowRect;
  TRect screen{0, 0, 1280, 1024};
  bool grabThrows = false;

  void HideMainWindow() override { calls.push_back("hide main"); }
  void ShowMainWindow() override { calls.push_back("show main"); }
  void StartTimer(TCaptureTimer t) override {
    calls.push_back(t == ctTimer1 ? "start Timer1" : "start Timer2");
  }
  void StopTimer(TCaptureTimer t) override {
    calls.push_back(t == ctTimer1 ? "stop Timer1" : "stop Timer2");
  }
  void ProcessMessages() override { calls.push_back("pump"); }
  void GrabIntoMainImage(const TRect& r) override {
    calls.push_back("grab main " + Rect(r));
    if (grabThrows) throw std::runtime_error("grab failed");
  }
  void RepaintMainImage() override { calls.push_back("repaint main"); }
  TRect PrimaryScreenRect() override { return screen; }
  WindowId ForegroundWindow() override { return foreground; }
  std::optional<TRect> WindowRect(WindowId) override { return windowRect; }
  bool CaptureHotKeyRegistered() override { return hotKeyRegistered; }
  bool DesktopHasGlobalKeys() override { return globalKeys; }
  bool DesktopKnowsForegroundWindow() override { return foregroundKnown; }
  void ShowMessage(std::string_view text) override {
    calls.push_back("message " + std::string(text));
  }
  void GrabIntoOverlay(const TRect& r) override {
    calls.push_back("grab overlay " + Rect(r));
    if (grabThrows) throw std::runtime_error("grab failed");
  }
  void CopyOverlayPicture() override { calls.push_back("copy overlay"); }
  void ShowOverlay(const TRect& r) override { calls.push_back("show overlay " + Rect(r)); }
  void HideOverlay() override { calls.push_back("hide overlay"); }
  void RepaintOverlay() override { calls.push_back("repaint overlay"); }
};

using Calls = std::vector<std::string>;

// One event of the main window and what it should lead to: the host's calls in order, the
// capture state after it, and whether it throws (a failing grab).
struct Step {
  const char* event;  // a button, "hot key", "other hot key", "Timer1" or "Timer2"
  Calls calls;
  bool armed = false;
  bool activeWindow = false;
  bool throws = false;
};

struct Case {
  const char* name;
  std::function<void(FakeHost&)> setUp;
  std::vector<Step> steps;
  WindowId lastForeground = 0;  // LastForegroundWindow after the last step
};

void Send(CaptureModes& modes, std::string_view event) {
  if (event == "Active Window") return modes.Button1Click();
  if (event == "Free Selection") return modes.Button2Click();
  if (event == "Desktop") return modes.Button3Click();
  if (event == "hot key") return modes.WMHotKey(HotKeyId);
  if (event == "other hot key") return modes.WMHotKey(HotKeyId + 1);
  if (event == "Timer1") return modes.Timer1Timer();
  if (event == "Timer2") return modes.Timer2Timer();
  FAIL() << "no event " << event;
}

const std::string Refused = "message " + std::string(texts::NoHotKeyRegistered);
const std::string NoKeysWindow = "message " + std::string(texts::NoGlobalKeysWindow);
const std::string NoKeysSelection = "message " + std::string(texts::NoGlobalKeysSelection);
const std::string NoForeground = "message " + std::string(texts::NoForegroundWindow);
// A primary monitor of 1280 x 1024 right of a monitor of 1920 pixels.
const TRect RightPrimary{1920, 0, 3200, 1024};

TEST(CaptureModes, EventsLeadToTheirCallsAndState) {
  const auto none = [](FakeHost&) {};
  const Case cases[] = {
      {"Desktop hides, then grabs the whole primary screen on the tick",
       none,
       {{"Desktop", {"hide main", "start Timer2"}},
        {"Timer2",
         {"stop Timer2", "grab main 0,0 1280x1024", "repaint main", "pump", "show main"}}}},
      {"Desktop grabs a primary monitor off the origin at its place",
       [](FakeHost& h) { h.screen = RightPrimary; },
       {{"Desktop", {"hide main", "start Timer2"}},
        {"Timer2",
         {"stop Timer2", "grab main 1920,0 1280x1024", "repaint main", "pump", "show main"}}}},
      {"Active Window arms; the hot key grabs the foreground frame",
       [](FakeHost& h) {
         h.foreground = 0x400007;
         h.windowRect = TRect{10, 20, 310, 220};
       },
       {{"Active Window", {"hide main"}, true, true},
        {"hot key", {"grab main 10,20 300x200", "repaint main", "show main"}}},
       0x400007},
      {"no foreground window: nothing grabbed, the window comes back, disarmed",
       none,
       {{"Active Window", {"hide main"}, true, true},
        {"hot key", {"show main"}, false, true},
        {"hot key", {}, false, true}}},
      {"a foreground window that vanished: nothing grabbed",
       [](FakeHost& h) { h.foreground = 42; },
       {{"Active Window", {"hide main"}, true, true}, {"hot key", {"show main"}}},
       42},
      {"a window of zero size still brings the main window back",
       [](FakeHost& h) {
         h.foreground = 9;
         h.windowRect = TRect{50, 50, 50, 80};
       },
       {{"Active Window", {"hide main"}, true, true},
        {"hot key", {"grab main 50,50 0x30", "repaint main", "show main"}}},
       9},
      {"Free Selection freezes the whole primary monitor into the overlay; a second hot key in "
       "the delay does nothing",
       none,
       {{"Free Selection", {"hide main"}, true, false},
        {"hot key", {"start Timer1"}},
        {"hot key", {}},
        {"Timer1",
         {"stop Timer1", "grab overlay 0,0 1280x1024", "pump", "copy overlay", "pump",
          "show overlay 0,0 1280x1024", "repaint overlay"}}}},
      {"Free Selection freezes a primary monitor off the origin and shows the overlay there",
       [](FakeHost& h) { h.screen = RightPrimary; },
       {{"Free Selection", {"hide main"}, true, false},
        {"hot key", {"start Timer1"}},
        {"Timer1",
         {"stop Timer1", "grab overlay 1920,0 1280x1024", "pump", "copy overlay", "pump",
          "show overlay 1920,0 1280x1024", "repaint overlay"}}}},
      {"the hot key does nothing unless armed, nor with another id",
       [](FakeHost& h) { h.foreground = 7; },
       {{"hot key", {}},
        {"Desktop", {"hide main", "start Timer2"}},
        {"hot key", {}},
        {"Active Window", {"hide main"}, true, true},
        {"other hot key", {}, true, true}}},
      {"without a usable hot key the arming modes stay shown and say so; Desktop needs none",
       [](FakeHost& h) { h.hotKeyRegistered = false; },
       {{"Active Window", {Refused}},
        {"Free Selection", {Refused}},
        {"Desktop", {"hide main", "start Timer2"}}}},
      {"a desktop without global keys: the arming modes stay shown and say what to bind",
       [](FakeHost& h) { h.globalKeys = false; },
       {{"Active Window", {NoKeysWindow}},
        {"Free Selection", {NoKeysSelection}},
        {"Desktop", {"hide main", "start Timer2"}}}},
      {"a desktop that does not tell the foreground window: Active Window says so first",
       [](FakeHost& h) {
         h.foregroundKnown = false;
         h.globalKeys = false;
       },
       {{"Active Window", {NoForeground}}, {"Free Selection", {NoKeysSelection}}}},
      {"a desktop that does not tell the foreground window still has Free Selection",
       [](FakeHost& h) { h.foregroundKnown = false; },
       {{"Active Window", {NoForeground}}, {"Free Selection", {"hide main"}, true, false}}},
      {"a failing grab stops the timer first and shows the window again",
       [](FakeHost& h) {
         h.grabThrows = true;
         h.foreground = 5;
         h.windowRect = TRect{0, 0, 10, 10};
       },
       {{"Desktop", {"hide main", "start Timer2"}},
        {"Timer2", {"stop Timer2", "grab main 0,0 1280x1024", "show main"}, false, false, true},
        {"Free Selection", {"hide main"}, true, false},
        {"hot key", {"start Timer1"}},
        {"Timer1",
         {"stop Timer1", "grab overlay 0,0 1280x1024", "hide overlay", "show main"},
         false,
         false,
         true},
        {"Active Window", {"hide main"}, true, true},
        {"hot key", {"grab main 0,0 10x10", "show main"}, false, true, true}},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    c.setUp(host);
    CaptureModes modes{host};
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.event);
      host.calls.clear();
      if (step.throws) {
        EXPECT_THROW(Send(modes, step.event), std::runtime_error);
      } else {
        Send(modes, step.event);
      }
      EXPECT_EQ(host.calls, step.calls);
      EXPECT_EQ(modes.CaptureArmed, step.armed);
      EXPECT_EQ(modes.ActiveWindowMode, step.activeWindow);
    }
    EXPECT_EQ(modes.LastForegroundWindow, c.lastForeground);
  }
}

}  // namespace
}  // namespace snapdeck
