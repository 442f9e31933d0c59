// Opening the chosen back end: Qt's platform plug-in first (xcb or wayland), then the back end
// on the running application, with the native event filter that the X11 hot key needs.

#include "app/DesktopSession.h"

#include <unistd.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "app/capture/Texts.h"
#include "app/ui/Application.h"
#include "desktop/wayland/DataControlSelection.h"
#include "desktop/wayland/WaylandScreenGrabber.h"
#include "desktop/wayland/WaylandSession.h"
#include "desktop/x11/X11Session.h"
#include "desktop/x11/X11Texts.h"
#include "platform/Exception.h"

namespace snapdeck {

// Hands every xcb event to the X11 session's hot key, which swallows the ones that are its own
// and calls the handler on a press.
class DesktopSession::EventFilter : public QAbstractNativeEventFilter {
 public:
  explicit EventFilter(X11Session& Session) : session_(Session) {}

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    bool handled = false;
    RunGuarded([&] { handled = session_.HandleNativeEvent(message); });
    return handled;
  }

 private:
  X11Session& session_;
};

namespace {

std::string CannotOpen(std::string_view Name) {
  return std::string(texts::CannotOpenDisplayPrefix) + std::string(Name) +
         std::string(texts::CannotOpenDisplaySuffix);
}

}  // namespace

std::optional<TBackendKind> DesktopSession::Prepare(std::vector<std::string>& Arguments,
                                                    std::string& Error) {
  const TBackendChoice choice = ChooseBackend(TakeBackendOption(Arguments), ProcessEnvironment);
  if (!choice.Kind) {
    Error = choice.Error;
    return std::nullopt;
  }
  if (*choice.Kind == bkX11) {
    if (!CanOpenX11Display()) {
      Error = CannotOpen("X11");
      return std::nullopt;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
  } else {
    if (!CanOpenWaylandDisplay()) {
      Error = CannotOpen("Wayland");
      return std::nullopt;
    }
    qputenv("QT_QPA_PLATFORM", "wayland");
  }
  return choice.Kind;
}

std::optional<std::vector<std::string>> DesktopSession::WindowOptions(TBackendKind Kind,
                                                                      std::string& Error) {
  if (Kind != bkX11) return std::vector<std::string>();
  // Qt's widgets draw nothing on a palette visual and crash once a text field shows its
  // cursor: the windows get a TrueColor visual of another depth where the screen has one,
  // and without one they cannot be shown.
  const std::optional<std::uint32_t> visual = WidgetVisual();
  if (!visual) {
    Error = texts::NeedsTrueColorDisplay;
    return std::nullopt;
  }
  if (*visual == 0) return std::vector<std::string>();
  return std::vector<std::string>{"-visual", std::to_string(*visual)};
}

DesktopSession::DesktopSession(TBackendKind Kind, QGuiApplication& App) : kind_(Kind), app_(App) {
  if (kind_ == bkWayland) {
    wayland_ = std::make_unique<WaylandSession>();
    backend_ = wayland_->Backend();
    return;
  }
  auto* x11 = App.nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) throw Exception(CannotOpen("X11"));
  x11_ = std::make_unique<X11Session>(x11->connection());
  backend_ = x11_->Backend();
  filter_ = std::make_unique<EventFilter>(*x11_);
  app_.installNativeEventFilter(filter_.get());
}

DesktopSession::~DesktopSession() {
  if (filter_) app_.removeNativeEventFilter(filter_.get());
}

void DesktopSession::SetHotKeyHandler(std::function<void(int)> OnHotKey) {
  backend_.HotKey->SetHandler(std::move(OnHotKey));
}

std::optional<int> DesktopSession::HoldSelectionWithoutToolkit(
    TBackendKind Kind, const std::vector<TClipboardFormat>& Formats, int Ready) {
  if (Kind != bkWayland) return std::nullopt;
  std::vector<TSelectionData> data;
  data.reserve(Formats.size());
  for (const TClipboardFormat& format : Formats) data.push_back({format.MimeType, format.Bytes});
  const auto say = [Ready](char answer) {
    [[maybe_unused]] const ssize_t written = ::write(Ready, &answer, 1);
    ::close(Ready);
  };
  bool told = false;
  const TSelectionHold held = HoldSelection(data, [&] {
    say('1');
    told = true;
  });
  if (!told) say(held == shNoProtocol ? 'n' : '0');
  return held == shServed ? 0 : 1;
}

const char* DesktopSession::ConnectionLostReason(const QString& Message) {
  if (Message.startsWith(QLatin1String("The Wayland connection"))) return kCompositorClosed;
  if (Message.startsWith(QLatin1String("The X11 connection broke"))) return kXServerClosed;
  return nullptr;
}

}  // namespace snapdeck
