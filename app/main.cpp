// Start-up of the program: checks for an X server, creates the main window (which registers
// the capture hot key) and then the hidden overlay, and runs the event loop until the main
// window closes.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "app/Application.h"
#include "app/Texts.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/x11/X11Session.h"

namespace {

// Hands every xcb event to the session's hot key, which swallows the ones that are its own and
// calls the main window's hot-key handler on a press.
class HotKeyEventFilter : public QAbstractNativeEventFilter {
 public:
  explicit HotKeyEventFilter(snapdeck::X11Session& session) : session_(session) {}

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    bool handled = false;
    snapdeck::RunGuarded([&] { handled = session_.HandleNativeEvent(message); });
    return handled;
  }

 private:
  snapdeck::X11Session& session_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace snapdeck;

  // The program captures an X server's screen and registers its hot key there, so it runs on
  // X11 only: an XWayland server will do, a Wayland session without one will not.
  if (qEnvironmentVariableIsEmpty("DISPLAY") || !CanOpenX11Display()) {
    std::cerr << texts::NeedsX11Display << '\n';
    return EXIT_FAILURE;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");

  TApplication app(argc, argv);
  QGuiApplication::setApplicationDisplayName(QString::fromUtf8(texts::MainCaption.data()));
  QGuiApplication::setDesktopFileName("snapdeck");

  // No settings survive a run: whatever Qt itself would store (the file dialog's state) goes
  // into a folder that is removed at exit.
  QTemporaryDir settingsDir;
  for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(format, QSettings::SystemScope, settingsDir.path());
  }

  auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) {
    std::cerr << texts::NeedsX11Display << '\n';
    return EXIT_FAILURE;
  }
  std::unique_ptr<X11Session> session;
  try {
    session = std::make_unique<X11Session>(x11->connection());
  } catch (const std::exception& e) {
    // A display the back end cannot describe (a visual it does not know).
    std::cerr << "snapdeck: " << e.what() << '\n';
    return EXIT_FAILURE;
  }
  const TBackend backend = session->Backend();

  auto form1 = std::make_unique<TForm1>(backend);
  Form1 = form1.get();
  auto form2 = std::make_unique<TForm2>(*form1);
  Form2 = form2.get();
  form1->SetOverlay(*form2);
  session->Windows().AddOwnWindow(static_cast<WindowId>(form1->winId()));
  session->Windows().AddOwnWindow(static_cast<WindowId>(form2->winId()));

  session->HotKey().SetHandler([](int id) { Form1->WMHotKey(id); });
  HotKeyEventFilter filter(*session);
  app.installNativeEventFilter(&filter);

  form1->show();
  const int status = TApplication::exec();

  app.removeNativeEventFilter(&filter);
  Form2 = nullptr;
  form2.reset();
  Form1 = nullptr;
  form1.reset();
  return status;
}
