// Start-up of the window program (which `snapdeck` becomes for its windows): chooses the back end
// and checks for its display, creates the main window (which registers the capture hot key) and
// then the hidden overlay, and runs the event loop until the main window closes. A back end
// that cannot be had ends it with a line on standard error, and a message box when it was
// started without a terminal.

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DesktopSession.h"
#include "app/capture/Texts.h"
#include "app/cli/CommandLineMain.h"
#include "app/ui/Application.h"
#include "app/ui/MessageBoxes.h"
#include "app/ui/Unit1.h"
#include "app/ui/Unit2.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
  using namespace snapdeck;
  PrepareStandardStreams();

  // The program is `snapdeck` to the desktop (the window class, the Wayland app id, the
  // notifications), in its windows and in those of its command line, whatever the name of the
  // file that holds this window program.
  QCoreApplication::setApplicationName(QStringLiteral("snapdeck"));
  QGuiApplication::setDesktopFileName(QStringLiteral("snapdeck"));

  // Any argument besides --backend asks for a capture from the command line (or its help),
  // not the window.
  if (IsCommandLine(argc, argv)) return RunCommandLine(argc, argv);

  // A Wayland session runs on the Wayland back end, anything else on X11 (an XWayland server
  // will do there); --backend or SNAPDECK_BACKEND forces one.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string error;
  const auto kind = DesktopSession::Prepare(arguments, error);
  std::optional<std::vector<std::string>> qtOptions;
  if (kind) qtOptions = DesktopSession::WindowOptions(*kind, error);
  if (!kind || !qtOptions) {
    WriteErrorLine(error);
    return EXIT_FAILURE;
  }

  // Qt gets the program's name and the options the session asks for, nothing of the user's.
  std::vector<char*> qtArgv = {argv[0]};
  for (std::string& option : *qtOptions) qtArgv.push_back(option.data());
  qtArgv.push_back(nullptr);
  int qtArgc = static_cast<int>(qtArgv.size()) - 1;
  TApplication app(qtArgc, qtArgv.data());
  // No application display name: Qt would append it to every window title, the overlay's
  // "Form2" included. The main window's caption is the program's name already.

  // No settings survive a run: whatever Qt itself would store (the file dialog's state) goes
  // into a folder that is removed at exit.
  QTemporaryDir settingsDir;
  for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(format, QSettings::SystemScope, settingsDir.path());
  }

  std::unique_ptr<DesktopSession> session;
  try {
    session = std::make_unique<DesktopSession>(*kind, app);
  } catch (const std::exception& e) {
    // A display the back end cannot describe (a visual it does not know), or a Wayland
    // desktop that lets no program read the screen. Started from a menu, nobody reads standard
    // error: the display works, so the message is shown there too.
    WriteErrorLine(std::string("snapdeck: ") + e.what());
    if (StartedWithoutTerminal()) ShowErrorMessage(e.what());
    return EXIT_FAILURE;
  }
  const TBackend backend = session->Backend();

  auto form1 = std::make_unique<TForm1>(backend);
  Form1 = form1.get();
  auto form2 = std::make_unique<TForm2>(*form1, backend.Can);
  form2->SetPointer(backend.Pointer);
  Form2 = form2.get();
  form1->SetOverlay(*form2);
  backend.Windows->AddOwnWindow(static_cast<WindowId>(form1->winId()));
  backend.Windows->AddOwnWindow(static_cast<WindowId>(form2->winId()));
  session->SetHotKeyHandler([](int id) { Form1->WMHotKey(id); });

  form1->show();
  const int status = TApplication::exec();

  Form2 = nullptr;
  form2.reset();
  Form1 = nullptr;
  form1.reset();
  return status;
}
