// The capture modes against a fake host that records every call it gets.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/CaptureModes.h"
#include "app/Texts.h"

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
  WindowId foreground = 0;
  std::optional<TRect> windowRect;
  ScreenSize screen{1280, 1024};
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
  ScreenSize PrimaryScreenSize() override { return screen; }
  WindowId ForegroundWindow() override { return foreground; }
  std::optional<TRect> WindowRect(WindowId) override { return windowRect; }
  bool CaptureHotKeyRegistered() override { return hotKeyRegistered; }
  void ShowMessage(std::string_view text) override {
    calls.push_back("message " + std::string(text));
  }
  void GrabIntoOverlay(const TRect& r) override {
    calls.push_back("grab overlay " + Rect(r));
    if (grabThrows) throw std::runtime_error("grab failed");
  }
  void CopyOverlayPicture() override { calls.push_back("copy overlay"); }
  void ShowOverlay() override { calls.push_back("show overlay"); }
  void HideOverlay() override { calls.push_back("hide overlay"); }
  void RepaintOverlay() override { calls.push_back("repaint overlay"); }
};

using Calls = std::vector<std::string>;

class CaptureModesTest : public ::testing::Test {
 protected:
  FakeHost host;
  CaptureModes modes{host};

  void ExpectState(bool armed, bool activeWindow) {
    EXPECT_EQ(modes.CaptureArmed, armed);
    EXPECT_EQ(modes.ActiveWindowMode, activeWindow);
  }
};

TEST_F(CaptureModesTest, DesktopHidesThenGrabsTheWholeScreenOnTheTick) {
  modes.Button3Click();
  EXPECT_EQ(host.calls, (Calls{"hide main", "start Timer2"}));
  ExpectState(false, false);
  host.calls.clear();
  modes.Timer2Timer();
  EXPECT_EQ(host.calls,
            (Calls{"stop Timer2", "grab main 0,0 1280x1024", "repaint main", "pump", "show main"}));
}

TEST_F(CaptureModesTest, ActiveWindowArmsAndTheHotKeyGrabsTheForegroundFrame) {
  modes.Button1Click();
  EXPECT_EQ(host.calls, (Calls{"hide main"}));
  ExpectState(true, true);
  host.calls.clear();
  host.foreground = 0x400007;
  host.windowRect = TRect{10, 20, 310, 220};
  modes.WMHotKey(HotKeyId);
  EXPECT_EQ(host.calls, (Calls{"grab main 10,20 300x200", "repaint main", "show main"}));
  ExpectState(false, false);
  EXPECT_EQ(modes.LastForegroundWindow, 0x400007u);
}

TEST_F(CaptureModesTest, ActiveWindowWithoutForegroundWindowGrabsNothingAndComesBack) {
  modes.Button1Click();
  host.calls.clear();
  modes.WMHotKey(HotKeyId);
  EXPECT_EQ(host.calls, (Calls{"show main"}));
  ExpectState(false, true);
  // Disarmed: a further hot key does nothing.
  host.calls.clear();
  modes.WMHotKey(HotKeyId);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(CaptureModesTest, ActiveWindowWhoseWindowVanishedGrabsNothingAndComesBack) {
  modes.Button1Click();
  host.calls.clear();
  host.foreground = 42;
  modes.WMHotKey(HotKeyId);
  EXPECT_EQ(host.calls, (Calls{"show main"}));
  ExpectState(false, false);
}

TEST_F(CaptureModesTest, FreeSelectionFreezesTheTopLeft800By600IntoTheOverlay) {
  modes.Button2Click();
  EXPECT_EQ(host.calls, (Calls{"hide main"}));
  ExpectState(true, false);
  host.calls.clear();
  modes.WMHotKey(HotKeyId);
  EXPECT_EQ(host.calls, (Calls{"start Timer1"}));
  ExpectState(false, false);
  // A second hot key during the delay finds the capture disarmed.
  host.calls.clear();
  modes.WMHotKey(HotKeyId);
  EXPECT_TRUE(host.calls.empty());
  modes.Timer1Timer();
  EXPECT_EQ(host.calls, (Calls{"stop Timer1", "grab overlay 0,0 800x600", "pump", "copy overlay",
                               "pump", "show overlay", "repaint overlay"}));
}

TEST_F(CaptureModesTest, HotKeyDoesNothingUnlessArmedOrOfAnotherId) {
  modes.WMHotKey(HotKeyId);
  modes.Button3Click();
  host.calls.clear();
  modes.WMHotKey(HotKeyId);  // DesktopPending
  EXPECT_TRUE(host.calls.empty());
  modes.Button1Click();
  host.calls.clear();
  host.foreground = 7;
  modes.WMHotKey(HotKeyId + 1);
  EXPECT_TRUE(host.calls.empty());
  ExpectState(true, true);
}

TEST_F(CaptureModesTest, WithoutUsableHotKeyArmingModesStayShownAndSaySo) {
  host.hotKeyRegistered = false;
  const Calls refused{"message " + std::string(texts::NoHotKeyRegistered)};
  modes.Button1Click();
  EXPECT_EQ(host.calls, refused);
  host.calls.clear();
  modes.Button2Click();
  EXPECT_EQ(host.calls, refused);
  ExpectState(false, false);
  // The desktop capture needs no hot key.
  host.calls.clear();
  modes.Button3Click();
  EXPECT_EQ(host.calls, (Calls{"hide main", "start Timer2"}));
}

TEST_F(CaptureModesTest, AFailingGrabStopsTheTimerFirstAndShowsTheWindowAgain) {
  host.grabThrows = true;
  modes.Button3Click();
  host.calls.clear();
  EXPECT_THROW(modes.Timer2Timer(), std::runtime_error);
  EXPECT_EQ(host.calls, (Calls{"stop Timer2", "grab main 0,0 1280x1024", "show main"}));

  modes.Button2Click();
  modes.WMHotKey(HotKeyId);
  host.calls.clear();
  EXPECT_THROW(modes.Timer1Timer(), std::runtime_error);
  EXPECT_EQ(host.calls,
            (Calls{"stop Timer1", "grab overlay 0,0 800x600", "hide overlay", "show main"}));

  modes.Button1Click();
  host.foreground = 5;
  host.windowRect = TRect{0, 0, 10, 10};
  host.calls.clear();
  EXPECT_THROW(modes.WMHotKey(HotKeyId), std::runtime_error);
  EXPECT_EQ(host.calls, (Calls{"grab main 0,0 10x10", "show main"}));
  EXPECT_FALSE(modes.CaptureArmed);
}

TEST_F(CaptureModesTest, AWindowOfZeroSizeStillShowsTheMainWindowAgain) {
  modes.Button1Click();
  host.calls.clear();
  host.foreground = 9;
  host.windowRect = TRect{50, 50, 50, 80};
  modes.WMHotKey(HotKeyId);
  EXPECT_EQ(host.calls, (Calls{"grab main 50,50 0x30", "repaint main", "show main"}));
}

}  // namespace
}  // namespace snapdeck
