#pragma once
// Clients of the desktop portal (the service org.freedesktop.portal.Desktop on the session bus)
// behind the back-end interfaces: its Screenshot interface as the screen, for compositors
// without a screen copy of their own (GNOME, KDE Plasma), and its GlobalShortcuts interface as
// the capture hot key. Each portal request waits for its answer in a local event loop that
// handles no user input, within the time limits of PortalLimits.

#include <QDBusConnection>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/HotKey.h"
#include "desktop/ScreenGrabber.h"
#include "platform/Exception.h"

namespace snapdeck {

class IScreenDevice;
namespace portal {
class ShortcutSession;
}

// How long a portal request may take. The reply to the method call only hands out the request
// object, so it comes at once unless the bus has to start the portal first; the answer (the
// Request's Response signal) may wait for the user, whom the portal can ask for permission.
struct PortalLimits {
  std::chrono::milliseconds Reply{10'000};
  std::chrono::milliseconds Answer{60'000};
};

// What the portal offers on this desktop.
struct PortalSupport {
  bool Screenshot = false;
  bool GlobalShortcuts = false;
};

// Asks the portal for the version of each interface; an interface it does not export, or no
// portal on the bus at all, counts as not offered. Takes at most Limits.Reply per interface.
PortalSupport ProbePortal(const QDBusConnection& Bus = QDBusConnection::sessionBus(),
                          const PortalLimits& Limits = {});

// Tells the portal the application id of this connection (the base name of the program's
// desktop file, "snapdeck"), which unsandboxed programs can give since portal 1.19 and which
// desktops use to store permissions and shortcuts under. It must come before any other portal
// call on the connection, and once. False when the portal has no such registry (older ones),
// refused, or did not answer within Limits.Reply; the portal then guesses the id itself.
bool RegisterWithPortal(const QDBusConnection& Bus, const QString& ApplicationId,
                        const PortalLimits& Limits = {});

// A portal request that did not give what was asked for; the text says why (see PortalTexts.h).
class EPortalError : public Exception {
 public:
  using Exception::Exception;
};

// The screen as the portal's screenshots show it: every grab is one non-interactive Screenshot
// request, whose picture (a file the portal writes) is read into the bitmap as 0x00RRGGBB
// words, the 32-bit layout of the X11 grab, and then removed. The screen is the whole picture
// the portal gives: with several monitors that is all of them. The picture holds the desktop's
// pixels, which on a scaled desktop are more than its layout's units: given the layout (the
// monitors in the units that region and window rectangles use), the picture is taken to span
// the layout's whole area, and a capture of a layout rectangle gets the picture's density
// (its pixels a unit across). Without a layout, a pixel of the picture is a unit.
class PortalScreenGrabber : public IScreenGrabber {
 public:
  // Device is the screen device that the program installs; it must have the 32-bit layout
  // 0x00RRGGBB (EInvalidGraphic otherwise). nullptr: a device of that layout of its own.
  explicit PortalScreenGrabber(QDBusConnection Bus = QDBusConnection::sessionBus(),
                               PortalLimits Limits = {},
                               std::shared_ptr<const IScreenDevice> Device = nullptr);
  ~PortalScreenGrabber() override;
  PortalScreenGrabber(const PortalScreenGrabber&) = delete;
  PortalScreenGrabber& operator=(const PortalScreenGrabber&) = delete;

  const IScreenDevice* Device() override;
  // The size of a fresh screenshot, which the next CopyRect uses when it follows within
  // kHeldShotLifetime (a desktop capture asks for the size and grabs it at once: one request).
  // With a layout, its primary monitor's size, and no request.
  ScreenSize PrimaryScreenSize() override;
  // The layout's monitors (the first one primary where the layout marks none); without a
  // layout, one monitor of the picture's size.
  std::vector<TMonitor> Monitors() override;
  // Width x Height at the picture's density over the layout; takes a screenshot for it, which
  // the next CopyRect uses when it follows within kHeldShotLifetime.
  ScreenSize PixelSize(std::int32_t X, std::int32_t Y, std::int32_t Width,
                       std::int32_t Height) override;
  // Copies the part of a screenshot into Target (PixelSize(X, Y, Width, Height) pixels), one
  // for one where the density is whole over the rectangle, by nearest neighbour otherwise;
  // what lies outside the picture is black. A refusal, a failure, no answer in time or an
  // unreadable picture raise EPortalError with its reason instead of returning false, so that
  // no capture without pixels reaches a file.
  bool CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height,
                TBitmap& Target) override;

  // The desktop's monitors in the layout's units, asked at each question; an empty list (or
  // none given) leaves a pixel of the picture a unit.
  void SetLayout(std::function<std::vector<TMonitor>()> Layout) { layout_ = std::move(Layout); }

  // The device as the program installs it with SetScreenDevice.
  std::shared_ptr<const IScreenDevice> SharedDevice() const { return device_; }

  static constexpr std::chrono::milliseconds kHeldShotLifetime{5'000};

 private:
  struct Shot;
  const Shot& FreshShot();
  // The layout's monitors, or empty.
  std::vector<TMonitor> LayoutMonitors() const;
  // The layout's whole area that Picture spans, and the picture's pixels a unit across it.
  struct TSpanned {
    TRect Area;
    double Density = 1.0;
  };
  TSpanned Spanned(const Shot& Picture) const;

  QDBusConnection bus_;
  PortalLimits limits_;
  std::shared_ptr<const IScreenDevice> device_;
  std::unique_ptr<Shot> held_;
  std::function<std::vector<TMonitor>()> layout_;
};

// The capture hot key as portal shortcuts: each registration binds the shortcuts of every
// registered identifier in a new GlobalShortcuts session, with the combination as the
// preferred trigger ("CTRL+ALT+g"), and closes the previous session only once the new one
// holds them. The desktop may show the user a dialog for it, and it has the last word on the
// trigger. Presses arrive as the portal's Activated signal, on the thread of the event loop.
class PortalHotKey : public IHotKey {
 public:
  explicit PortalHotKey(QDBusConnection Bus = QDBusConnection::sessionBus(),
                        PortalLimits Limits = {});
  ~PortalHotKey() override;
  PortalHotKey(const PortalHotKey&) = delete;
  PortalHotKey& operator=(const PortalHotKey&) = delete;

  // False when the portal refused, failed, did not answer in time or bound another set of
  // shortcuts than asked for; LastError() then says which.
  bool RegisterHotKey(int Id, unsigned Modifiers, unsigned Key) override;
  bool UnregisterHotKey(int Id) override;
  void SetHandler(Handler OnHotKey) override;

  // Why the last registration failed; empty after one that succeeded.
  const std::string& LastError() const { return lastError_; }

 private:
  struct Combination {
    unsigned Modifiers = 0;
    unsigned Key = 0;
    friend bool operator==(const Combination&, const Combination&) = default;
  };
  bool Bind(const std::map<int, Combination>& Wanted, int MustHave);

  QDBusConnection bus_;
  PortalLimits limits_;
  Handler handler_;
  std::map<int, Combination> registered_;
  std::unique_ptr<portal::ShortcutSession> session_;
  std::string lastError_;
};

}  // namespace snapdeck
