#pragma once
// The three capture modes of the main window and their hot-key trigger, as plain C++: the
// buttons, the hot-key notification and the ticks of the two one-shot timers drive a small
// state machine that acts on the windows and the screen only through ICaptureHost, so that it
// runs against a fake in tests.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/capture/HotKeyChoice.h"
#include "app/capture/OverlayGeometry.h"
#include "desktop/BackendTypes.h"

namespace snapdeck {

// Interval of both one-shot timers, counted from the moment the main window is off the screen.
inline constexpr int TimerIntervalMs = 100;

// Timer1 delays the freeze of a region selection, Timer2 the desktop grab.
enum TCaptureTimer : std::uint8_t { ctTimer1, ctTimer2 };

// What the capture modes do to the windows and the screen.
class ICaptureHost {
 public:
  virtual ~ICaptureHost() = default;

  virtual void HideMainWindow() = 0;
  // Shows the main window where it was, raises and activates it.
  virtual void ShowMainWindow() = 0;
  // Gives exactly one tick of the timer, at least TimerIntervalMs after the main window has
  // left the screen.
  virtual void StartTimer(TCaptureTimer timer) = 0;
  virtual void StopTimer(TCaptureTimer timer) = 0;
  // Lets pending window-system work (unmapping, painting) happen before going on.
  virtual void ProcessMessages() = 0;

  // The screen grab into the main window's image, and its repaint.
  virtual void GrabIntoMainImage(const TRect& rect) = 0;
  virtual void RepaintMainImage() = 0;
  // The primary monitor in the layout's units: "the screen" of the desktop capture and of the
  // freeze.
  virtual TRect PrimaryScreenRect() = 0;

  // The window in the foreground (0 for none) and its whole rectangle, frame included;
  // no rectangle when the window has gone.
  virtual WindowId ForegroundWindow() = 0;
  virtual std::optional<TRect> WindowRect(WindowId window) = 0;

  // Whether a hot key that can release an armed capture is registered.
  virtual bool CaptureHotKeyRegistered() = 0;
  // Whether the desktop lets a program have a global key at all, and whether it tells which
  // window is in front.
  virtual bool DesktopHasGlobalKeys() { return true; }
  virtual bool DesktopKnowsForegroundWindow() { return true; }
  virtual void ShowMessage(std::string_view text) = 0;

  // The overlay: freeze the screen into its visible image, keep a clean copy in its hidden
  // image, show it over the whole of `screen` (the primary monitor) and repaint it.
  virtual void GrabIntoOverlay(const TRect& rect) = 0;
  virtual void CopyOverlayPicture() = 0;
  virtual void ShowOverlay(const TRect& screen) = 0;
  virtual void HideOverlay() = 0;
  virtual void RepaintOverlay() = 0;
};

class CaptureModes {
 public:
  explicit CaptureModes(ICaptureHost& host) : host_(host) {}

  void Button1Click();  // "Active Window"
  void Button2Click();  // "Free Selection"
  void Button3Click();  // "Desktop"
  void WMHotKey(int hotKeyId);
  void Timer1Timer();
  void Timer2Timer();

  // The capture state, all false or zero at start.
  bool CaptureArmed = false;
  bool ActiveWindowMode = false;
  WindowId LastForegroundWindow = 0;

 private:
  // Shows why the mode cannot arm (Message where the desktop has no global keys) and returns
  // true, or returns false where it can.
  bool RefuseWithoutHotKey(std::string_view NoGlobalKeysMessage);
  void CaptureForegroundWindow();

  ICaptureHost& host_;
};

}  // namespace snapdeck
