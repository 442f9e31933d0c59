// The command line's toolkit side: the X server session, the selection overlay, the clipboard
// and standard output, around RunCapture.

#include "app/CommandLineMain.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/Application.h"
#include "app/BackendChoice.h"
#include "app/BitmapView.h"
#include "app/CommandCapture.h"
#include "app/DesktopSession.h"
#include "app/ImageView.h"
#include "app/Unit2.h"
#include "app/backend/ScreenShot.h"
#include "app/wayland/WaylandScreenGrabber.h"
#include "app/wayland/WaylandSession.h"
#include "app/x11/X11Session.h"
#include "platform/Bitmap.h"

namespace snapdeck {

namespace {

void GrabInto(IScreenGrabber& screen, TPicture& picture, const TRect& rect) {
  if (rect.IsEmpty()) return;
  ScreenShot(screen, rect.Left, rect.Top, rect.Width(), rect.Height(), picture.Bitmap());
}

// The overlay of `snapdeck select`: the released rectangle goes into the command's capture.
class SelectionCapture final : public ISelectionTarget {
 public:
  SelectionCapture(IScreenGrabber& screen, TPicture& capture)
      : screen_(screen), capture_(capture) {}

  void GrabSelection(const TRect& Rect, IScreenGrabber* Frozen) override {
    try {
      GrabInto(Frozen != nullptr ? *Frozen : screen_, capture_, Rect);
      grabbed_ = Rect;
    } catch (const std::exception& e) {
      error_ = e.what();
    }
  }
  void SelectionEnded() override { loop_.quit(); }

  // Runs until the selection ends; the grabbed rectangle, or none when it was given up.
  std::optional<TRect> Run() {
    loop_.exec();
    if (!error_.empty()) throw std::runtime_error(error_);
    return grabbed_;
  }

 private:
  IScreenGrabber& screen_;
  TPicture& capture_;
  QEventLoop loop_;
  std::optional<TRect> grabbed_;
  std::string error_;
};

class CommandHost final : public ICommandHost {
 public:
  CommandHost(IWindowQuery& windows, IScreenGrabber& screen) : windows_(windows), screen_(screen) {}

  void Wait(std::int64_t Ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
  }

  std::optional<TRect> SelectInto(const TMonitor& Monitor, TPicture& Capture) override {
    SelectionCapture target(screen_, Capture);
    TForm2 overlay(target);
    windows_.AddOwnWindow(static_cast<WindowId>(overlay.winId()));
    // The whole monitor is frozen, not only its top-left 800 by 600 pixels.
    GrabInto(screen_, overlay.Image1->Picture(), Monitor.Rect);
    overlay.Image1->PictureChanged();
    overlay.KeepCleanCopy();
    overlay.ShowOverScreen(Monitor.Rect);
    overlay.Image1->Refresh();
    return target.Run();
  }

  void CopyToClipboard(TPicture& Capture) override {
    QGuiApplication::clipboard()->setImage(BitmapToQImage(Capture.Bitmap()));
  }

  void WriteStandardOutput(std::span<const std::uint8_t> Bytes) override {
    if (std::fwrite(Bytes.data(), 1, Bytes.size(), stdout) != Bytes.size() ||
        std::fflush(stdout) != 0) {
      throw std::runtime_error(std::string("cannot write to standard output: ") +
                               std::strerror(errno));
    }
  }

 private:
  IWindowQuery& windows_;
  IScreenGrabber& screen_;
};

// Qt's own notes (a missing runtime folder, a font it could not find) would stand beside our
// one message on standard error: only its critical and fatal messages get through.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << message.toStdString() << '\n';
}

int Fail(const std::string& message) {
  // The back end's own texts may carry the program's name already.
  std::cerr << (message.rfind("snapdeck: ", 0) == 0 ? "" : "snapdeck: ") << message << '\n';
  return kExitFailed;
}

}  // namespace

bool IsCommandLine(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  TakeBackendOption(arguments);
  return !arguments.empty();
}

int RunCommandLine(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::vector<std::string> rest = arguments;
  TakeBackendOption(rest);
  const TCommandLine command = ParseCommandLine({rest.begin(), rest.end()});
  switch (command.Action) {
    case caHelp:
      std::cout << CommandLineUsage;
      return std::cout.flush() ? kExitWritten : kExitFailed;
    case caVersion:
      std::cout << VersionLine() << '\n';
      return std::cout.flush() ? kExitWritten : kExitFailed;
    case caError:
      return Fail(command.Error + " (see snapdeck --help)");
    case caCapture:
      break;
  }

  std::string error;
  const auto kind = DesktopSession::Prepare(arguments, error);
  if (!kind) {
    std::cerr << error << '\n';
    return kExitFailed;
  }
  qInstallMessageHandler(QuietQtMessages);
  int qtArgc = 1;
  TApplication app(qtArgc, argv);
  std::unique_ptr<DesktopSession> session;
  try {
    session = std::make_unique<DesktopSession>(*kind, app);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  const TBackend& backend = session->Backend();
  IPointer* pointer = session->X11() != nullptr ? &session->X11()->Pointer() : nullptr;
  // On Wayland no program may read the pointer's picture: the compositor draws it instead.
  if (command.Capture.Pointer && session->Wayland() != nullptr &&
      session->Wayland()->ScreenCopy() != nullptr)
    session->Wayland()->ScreenCopy()->SetDrawPointer(true);
  CommandHost host(*backend.Windows, *backend.Screen);
  const TCaptureOutcome outcome =
      RunCapture(command.Capture, {backend.Screen, backend.Windows, pointer}, host);
  if (outcome.Status == kExitFailed) return Fail(outcome.Error);
  return outcome.Status;
}

}  // namespace snapdeck
