// Assembly of the Wayland back end for the program, choosing per service between the
// compositor's own protocol, sway's IPC and the desktop portal.

#include "desktop/wayland/WaylandSession.h"

#include <unistd.h>

#include "desktop/wayland/SwayWindowQuery.h"
#include "desktop/wayland/WaylandScreenGrabber.h"
#include "desktop/wayland/portal/Portal.h"
#include "desktop/wayland/portal/PortalTexts.h"
#include "platform/Exception.h"
#include "platform/ScreenDevice.h"

namespace snapdeck {

namespace {

// The hot key of a desktop without global keys: every registration is taken (so that the
// program reports no refused combination at start) and nothing ever fires.
class NoGlobalHotKey : public IHotKey {
 public:
  bool RegisterHotKey(int, unsigned, unsigned) override { return true; }
  bool UnregisterHotKey(int) override { return true; }
  void SetHandler(Handler) override {}
};

}  // namespace

WaylandSession::WaylandSession() {
  device_ = std::make_shared<Xrgb32ScreenDevice>();
  const std::string sway = SwayWindowQuery::FindSocket();

  auto copy = WlrScreenCopy::Connect();
  const PortalSupport portal = ProbePortal();
  if (copy && copy->CanCopy()) {
    auto grabber = std::make_unique<WaylandScreenGrabber>(std::move(copy), device_);
    if (!sway.empty()) grabber->SetPrimaryName([sway] { return SwayFocusedOutput(sway); });
    screenCopy_ = grabber.get();
    screen_ = std::move(grabber);
  } else if (portal.Screenshot) {
    auto grabber = std::make_unique<PortalScreenGrabber>(QDBusConnection::sessionBus(),
                                                         PortalLimits{}, device_);
    // The compositor still tells where its outputs lie in the layout (xdg-output), which
    // places the portal's picture of them.
    if (copy) {
      layout_ = std::move(copy);
      grabber->SetLayout([outputs = layout_.get()] {
        std::vector<TMonitor> monitors;
        for (const WaylandOutput& output : outputs->Outputs())
          monitors.push_back(
              {output.Name, Bounds(output.X, output.Y, output.Width, output.Height), false});
        return monitors;
      });
    }
    screen_ = std::move(grabber);
  } else {
    throw Exception(portal_texts::NoScreenGrab);
  }
  SetScreenDevice(device_);

  if (portal.GlobalShortcuts) {
    hotKey_ = std::make_unique<PortalHotKey>();
    globalKeys_ = true;
  } else {
    hotKey_ = std::make_unique<NoGlobalHotKey>();
  }
  if (!sway.empty()) {
    windows_ = std::make_unique<SwayWindowQuery>(sway, ::getpid());
    foregroundWindowKnown_ = true;
  } else {
    windows_ = std::make_unique<NoWindowQuery>();
  }
}

WaylandSession::~WaylandSession() {
  SetScreenDevice(nullptr);
}

TBackend WaylandSession::Backend() {
  // No program may read the pointer's picture or place its windows; the compositor's screen
  // copy can draw the pointer in. A copy of the screen could come before the compositor shows
  // the overlay's clean repaint: the selection is cut from the frozen picture. The portal's
  // screenshots are no frames to record.
  return {.HotKey = hotKey_.get(),
          .Windows = windows_.get(),
          .Screen = screen_.get(),
          .Pointer = nullptr,
          .Can = {.GlobalKeys = globalKeys_,
                  .ForegroundWindow = foregroundWindowKnown_,
                  .PointerPicture = false,
                  .PointerInCopies = screenCopy_ != nullptr,
                  .LiveScreen = false,
                  .PlacesWindows = false,
                  .ScreenFrames = screenCopy_ != nullptr}};
}

}  // namespace snapdeck
