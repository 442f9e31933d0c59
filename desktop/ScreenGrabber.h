#pragma once
// The screen as a source of pixels: its device (pixel format, palette), the size of the
// primary display, the monitors and a copy of a rectangle into a bitmap. ScreenShot.h builds the
// program's one grab operation on top of it. Each back end implements it (desktop/x11,
// desktop/wayland); FakeScreenGrabber (desktop/fakes) is the test double.

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/BackendTypes.h"

namespace snapdeck {

class IScreenDevice;
class TBitmap;
class TRowsReady;

// One monitor of the desktop: where it lies in the layout's units (the back end's coordinates of
// the whole desktop: pixels of one big screen, or the compositor's logical pixels) and its name
// (an output or monitor name such as "DP-1"; empty where the window system names none).
struct TMonitor {
  std::string Name;
  TRect Rect;
  bool Primary = false;
  friend bool operator==(const TMonitor&, const TMonitor&) = default;
};

inline constexpr const char* kScreenUnreadable = "the screen cannot be read";

class IScreenGrabber {
 public:
  virtual ~IScreenGrabber() = default;

  // The device whose format the copied pixels have; nullptr when the screen cannot be read at
  // all (the grab then copies nothing). It is the device that the program installs with
  // SetScreenDevice, so device-dependent bitmaps already have its format (ScreenShot refuses a
  // grab where the formats differ).
  virtual const IScreenDevice* Device() = 0;

  // Why Device() is nullptr, in a few words for a message: the default, kScreenUnreadable; a
  // back end whose connection to the display server has ended says so.
  virtual std::string UnreadableReason();

  // The descriptor of the connection to the display server, which a wait can watch to end early
  // when the server goes away (it then hangs up); -1 where there is none (the default).
  virtual int ConnectionDescriptor() { return -1; }

  // The size of the primary display ("the screen" of the desktop capture).
  virtual ScreenSize PrimaryScreenSize() = 0;

  // The monitors, in the window system's order. The default, for a back end that places no
  // monitors: one unnamed primary monitor of PrimaryScreenSize() at (0, 0).
  virtual std::vector<TMonitor> Monitors();

  // The whole area that CopyRect reads from, every monitor and the gaps between them. The
  // default: the smallest rectangle around Monitors() and (0, 0).
  virtual TRect WholeScreen();

  // Whether a compositing manager draws the screen: a window that was hidden may then stay
  // on the screen a while (fading out). The default: no.
  virtual bool Composited() { return false; }

  // The size in pixels of a capture of Width x Height units of the layout at (X, Y): the
  // rectangle's own size where a unit is a pixel (one big screen, an output of scale 1), more
  // where the outputs it covers have more pixels a unit (the highest such density among them).
  // The default: Width x Height.
  virtual ScreenSize PixelSize(std::int32_t X, std::int32_t Y, std::int32_t Width,
                               std::int32_t Height);

  // Copies the Width x Height units of the layout at (X, Y) into Target's rows from (0, 0).
  // Target is a device-dependent bitmap of exactly PixelSize(X, Y, Width, Height) pixels in
  // Device()'s format (the caller makes sure of that), and Width and Height are at least 1.
  // Pixels outside the screen are black (the screen's black pixel value). Returns false when
  // the screen could not be read; Target's pixels are then unspecified.
  virtual bool CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height,
                        TBitmap& Target) = 0;

  // Where the next copies tell which of their target's rows are final, as bands of them arrive
  // from the top down (nullptr: nowhere). The default tells nothing, and ScreenShot tells all
  // rows at once when the copy is done.
  virtual void ReportRowsTo(TRowsReady* /*Ready*/) {}

  // Whether the desktop draws the pointer into the copies, where it can (the back end's
  // PointerInCopies capability). The default does nothing.
  virtual void SetDrawPointer(bool /*Draw*/) {}
};

// Waits Ms milliseconds, or less when the display server hangs up Screen's connection first
// (Device() is then nullptr): a --delay that ends as soon as there is nothing left to capture.
void WaitWatchingTheScreen(IScreenGrabber& Screen, std::int64_t Ms);

// The primary monitor: the one Monitors() marks primary; where none is, the whole screen at
// (0, 0), as on a desktop of one monitor.
TMonitor PrimaryMonitor(IScreenGrabber& Screen);

}  // namespace snapdeck
