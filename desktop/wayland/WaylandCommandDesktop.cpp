// The Wayland back end assembled for one command-line capture: the screen copy on a connection
// of its own, from its module, and sway's IPC, both without the toolkit.

#include "desktop/wayland/WaylandCommandDesktop.h"

#include <unistd.h>

#include "desktop/wayland/ScreenCopyModule.h"
#include "desktop/wayland/SwayWindowQuery.h"
#include "desktop/wayland/WaylandScreenGrabber.h"
#include "desktop/wayland/Xrgb32ScreenDevice.h"
#include "platform/ScreenDevice.h"

namespace snapdeck {

std::unique_ptr<WaylandCommandDesktop> WaylandCommandDesktop::Connect(const std::string& ScreenCopy,
                                                                      TOpening& Opening) {
  TScreenCopyLoad load = slNoModule;
  std::unique_ptr<IWaylandScreenCopy> copy = LoadScreenCopy(ScreenCopy, load);
  if (!copy || !copy->CanCopy()) {
    Opening = load == slNoCompositor ? woNoCompositor : woNoScreenCopy;
    return nullptr;
  }
  auto device = std::make_shared<Xrgb32ScreenDevice>();
  auto screen = std::make_unique<WaylandScreenGrabber>(std::move(copy), device);
  // The output that sway reports focused is the primary one, as in the window program.
  std::string sway = SwayWindowQuery::FindSocket();
  if (!sway.empty()) screen->SetPrimaryName([sway] { return SwayFocusedOutput(sway); });
  Opening = woOpened;
  return std::unique_ptr<WaylandCommandDesktop>(
      new WaylandCommandDesktop(std::move(screen), std::move(device), std::move(sway)));
}

WaylandCommandDesktop::WaylandCommandDesktop(std::unique_ptr<WaylandScreenGrabber> Screen,
                                             std::shared_ptr<IScreenDevice> Device,
                                             std::string SwaySocket)
    : device_(std::move(Device)), screen_(std::move(Screen)), swaySocket_(std::move(SwaySocket)) {
  SetScreenDevice(device_);
}

WaylandCommandDesktop::~WaylandCommandDesktop() {
  SetScreenDevice(nullptr);
}

TBackend WaylandCommandDesktop::Backend() {
  // As the window program's session on the screen copy: no pointer picture for programs, the
  // compositor draws the pointer into the copies.
  return {.HotKey = nullptr,
          .Windows = nullptr,
          .Screen = screen_.get(),
          .Pointer = nullptr,
          .Can = {.GlobalKeys = false,
                  .ForegroundWindow = !swaySocket_.empty(),
                  .PointerPicture = false,
                  .PointerInCopies = true,
                  .LiveScreen = false,
                  .PlacesWindows = false,
                  .ScreenFrames = true}};
}

IWindowQuery* WaylandCommandDesktop::Windows() {
  if (!windows_) {
    if (swaySocket_.empty()) {
      windows_ = std::make_unique<NoWindowQuery>();
    } else {
      windows_ = std::make_unique<SwayWindowQuery>(swaySocket_, ::getpid());
    }
  }
  return windows_.get();
}

}  // namespace snapdeck
