// The capture modes. Every path that hid the main window shows it again (or leaves the
// overlay up), also when a grab throws: the exception then goes on to the program's one
// error handler, which reports it once, since each timer is stopped before its work starts.

#include "app/capture/CaptureModes.h"

#include "app/capture/Texts.h"

namespace snapdeck {

namespace {

// Runs `restore` when the scope is left by an exception.
template <typename F>
class OnFailure {
 public:
  explicit OnFailure(F restore) : restore_(std::move(restore)) {}
  OnFailure(const OnFailure&) = delete;
  OnFailure& operator=(const OnFailure&) = delete;
  ~OnFailure() {
    if (armed_) restore_();
  }
  void Dismiss() { armed_ = false; }

 private:
  F restore_;
  bool armed_ = true;
};

}  // namespace

bool CaptureModes::RefuseWithoutHotKey(std::string_view NoGlobalKeysMessage) {
  if (!host_.DesktopHasGlobalKeys()) {
    host_.ShowMessage(NoGlobalKeysMessage);
    return true;
  }
  if (host_.CaptureHotKeyRegistered()) return false;
  host_.ShowMessage(texts::NoHotKeyRegistered);
  return true;
}

void CaptureModes::Button1Click() {
  if (!host_.DesktopKnowsForegroundWindow()) {
    host_.ShowMessage(texts::NoForegroundWindow);
    return;
  }
  if (RefuseWithoutHotKey(texts::NoGlobalKeysWindow)) return;
  CaptureArmed = true;
  ActiveWindowMode = true;
  host_.HideMainWindow();
}

void CaptureModes::Button2Click() {
  if (RefuseWithoutHotKey(texts::NoGlobalKeysSelection)) return;
  host_.HideMainWindow();
  CaptureArmed = true;
  ActiveWindowMode = false;
}

void CaptureModes::Button3Click() {
  host_.HideMainWindow();
  host_.StartTimer(ctTimer2);
}

void CaptureModes::Timer2Timer() {
  host_.StopTimer(ctTimer2);
  OnFailure showAgain([this] { host_.ShowMainWindow(); });
  host_.GrabIntoMainImage(host_.PrimaryScreenRect());
  host_.RepaintMainImage();
  host_.ProcessMessages();
  showAgain.Dismiss();
  host_.ShowMainWindow();
}

void CaptureModes::CaptureForegroundWindow() {
  OnFailure showAgain([this] { host_.ShowMainWindow(); });
  LastForegroundWindow = host_.ForegroundWindow();
  if (LastForegroundWindow != 0) {
    // A window that vanished between the two questions gives no rectangle: nothing to grab.
    if (const auto rect = host_.WindowRect(LastForegroundWindow)) {
      host_.GrabIntoMainImage(*rect);
      host_.RepaintMainImage();
    }
    ActiveWindowMode = false;
  }
  showAgain.Dismiss();
  host_.ShowMainWindow();
}

void CaptureModes::WMHotKey(int hotKeyId) {
  if (hotKeyId != HotKeyId) return;
  if (!CaptureArmed) return;
  // Disarmed first, so that a failing grab cannot leave a capture armed behind a window that
  // is shown again.
  CaptureArmed = false;
  if (ActiveWindowMode) {
    CaptureForegroundWindow();
  } else {
    host_.StartTimer(ctTimer1);
  }
}

void CaptureModes::Timer1Timer() {
  host_.StopTimer(ctTimer1);
  OnFailure endSelection([this] {
    host_.HideOverlay();
    host_.ShowMainWindow();
  });
  const TRect screen = host_.PrimaryScreenRect();
  // The whole primary monitor, which the overlay covers: a drag anywhere on it captures what
  // was on the screen there.
  host_.GrabIntoOverlay(screen);
  host_.ProcessMessages();
  host_.CopyOverlayPicture();
  host_.ProcessMessages();
  host_.ShowOverlay(screen);
  host_.RepaintOverlay();
  endSelection.Dismiss();
}

}  // namespace snapdeck
