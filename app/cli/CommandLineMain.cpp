// The window program's command line: what needs the toolkit (the selection overlay, the
// clipboard and its holder), and every other capture too when the window program is started
// with one, around RunCapture on the session that the windows use.

#include "app/cli/CommandLineMain.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "app/DesktopSession.h"
#include "app/capture/BackendChoice.h"
#include "app/capture/ClipboardHandOver.h"
#include "app/capture/CommandCapture.h"
#include "app/capture/Recording.h"
#include "app/cli/CommandHelp.h"
#include "app/cli/PlainCommand.h"
#include "app/cli/RecordMain.h"
#include "app/ui/Application.h"
#include "app/ui/ClipboardCopy.h"
#include "app/ui/ImageView.h"
#include "app/ui/Unit2.h"
#include "app/ui/editor/EditorSession.h"
#include "desktop/ScreenShot.h"
#include "desktop/wayland/DataControlSelection.h"
#include "platform/Bitmap.h"
#include "platform/StandardStreams.h"
#include "save/PNGWriter.h"
#include "save/SaveTypes.h"

namespace snapdeck {

namespace {

// The hidden mode of the clipboard's holder, and how long its start may take.
constexpr const char* kHoldClipboard = "--hold-clipboard";
constexpr int kHolderStartLimitMs = 10000;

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

// The plain host with the selection overlay and the clipboard.
class CommandHost final : public PlainCommandHost {
 public:
  CommandHost(IWindowQuery& windows, IScreenGrabber& screen, const TBackendCapabilities& desktop,
              IPointer* pointer)
      : PlainCommandHost(&screen),
        windows_(windows),
        screen_(screen),
        desktop_(desktop),
        pointer_(pointer) {}

  std::optional<TRect> SelectInto(const TMonitor& Monitor, TPicture& Capture) override {
    SelectionCapture target(screen_, Capture);
    TForm2 overlay(target, desktop_);
    overlay.SetPointer(pointer_);
    windows_.AddOwnWindow(static_cast<WindowId>(overlay.winId()));
    // The whole monitor is frozen, not only its top-left 800 by 600 pixels.
    GrabInto(screen_, overlay.Image1->Picture(), Monitor.Rect);
    overlay.Image1->PictureChanged();
    overlay.SetFrozenArea(Monitor.Rect);
    overlay.KeepCleanCopy();
    overlay.ShowOverScreen(Monitor.Rect);
    overlay.Image1->Refresh();
    return target.Run();
  }

  // --edit: the capture goes through the editor before it is written.
  bool Edit(TPicture& Capture) override {
    std::unique_ptr<TBitmap> edited = RunEditor(Capture.Bitmap());
    if (!edited) return false;
    Capture.SetGraphic(std::move(edited));
    return true;
  }

  // An X11 clipboard lives only as long as the program that owns it, and this one ends now:
  // a holder of its own, started in the background, takes it over (as xclip does) and serves
  // it until another program takes the clipboard. The holder gets the formats through an
  // inherited descriptor of a file in memory (no name in any folder) and says on a pipe that it
  // owns the clipboard; this waits for that.
  void CopyToClipboard(TPicture& Capture, const std::string& Path) override {
    std::vector<TClipboardFormat> formats = CaptureFormats(Capture.Bitmap());
    if (!Path.empty()) {
      for (TClipboardFormat& format : PathFormats(Path)) formats.push_back(std::move(format));
    }
    const std::vector<std::uint8_t> block = PackClipboardFormats(formats);
    // Both descriptors from 5 up, so that the child's dup2 onto 3 and 4 cannot close one.
    const auto high = [](int fd) {
      const int moved = fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 5);
      if (fd >= 0) ::close(fd);
      return moved;
    };
    const int data = high(DescriptorHolding(block));
    int ready[2] = {-1, -1};
    if (data < 0 || ::pipe2(ready, O_CLOEXEC) != 0) {
      if (data >= 0) ::close(data);
      throw std::runtime_error("the clipboard cannot be set: the picture cannot be handed over");
    }
    ready[1] = high(ready[1]);
    const pid_t holder = ready[1] < 0 ? -1 : ::fork();
    if (holder == 0) {
      // Only calls that are safe after fork until exec; dup2 leaves the copies open on exec.
      ::setsid();
      const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::dup2(data, 3);
      ::dup2(ready[1], 4);
      ::execl("/proc/self/exe", "snapdeck", kHoldClipboard, "3", "4", nullptr);
      ::_exit(127);
    }
    ::close(data);
    if (ready[1] >= 0) ::close(ready[1]);
    char answer = 0;
    pollfd wait{ready[0], POLLIN, 0};
    const bool answered = holder > 0 && ::poll(&wait, 1, kHolderStartLimitMs) == 1 &&
                          ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    if (answered && answer == 'n') throw std::runtime_error(kNoDataControl);
    if (!answered || answer != '1')
      throw std::runtime_error("the clipboard could not be taken over");
  }

 private:
  IWindowQuery& windows_;
  IScreenGrabber& screen_;
  TBackendCapabilities desktop_;
  IPointer* pointer_;
};

// Qt's own notes (a missing runtime folder, a font it could not find) would stand beside our
// one message on standard error: only its critical and fatal messages get through.
// The one exception: Qt's warning that the connection to the display server broke, which Qt
// follows with an exit of its own from whichever thread noticed; the command ends here instead,
// with our line for it and status 1, before anything is written.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  const char* closed = DesktopSession::ConnectionLostReason(message);
  if (closed != nullptr) {
    // A recording keeps the frames so far as a finished file.
    if (const auto summary = FinishRecordingNow()) {
      if (SayFailureOnce("snapdeck: the display went away: " +
                         SummaryText(*summary, RecordedFile())))
        std::_Exit(kExitFailed);
      return;
    }
    // When the command has said why it fails already, Qt's exit follows it.
    if (SayFailureOnce(std::string("snapdeck: ") + closed)) std::_Exit(kExitFailed);
    return;
  }
  if (type == QtCriticalMsg || type == QtFatalMsg) WriteErrorLine(message.toStdString());
}

// The holder of the clipboard: `snapdeck --hold-clipboard DATA READY`, started by
// CopyToClipboard alone (the mode is in no help). DATA and READY are descriptors it inherits:
// it reads the packed formats from DATA, requires an image/png among them that decodes as a
// picture, takes the clipboard with exactly those formats, says '1' on READY and serves it until
// another program takes it. It opens, changes and removes no file.
int HoldClipboard(int argc, char** argv) {
  if (argc != 4) return kExitFailed;
  const auto data = DescriptorArgument(argv[2]);
  const auto ready = DescriptorArgument(argv[3]);
  if (!data || !ready || *data == *ready) return kExitFailed;
  // A capture of 16384 x 16384 pixels as PNG and BMP stays below this.
  constexpr std::size_t kLimit = std::size_t(3) << 30;
  auto block = ReadToEnd(*data, kLimit);
  ::close(*data);
  const auto formats = block ? UnpackClipboardFormats(*block) : std::nullopt;
  // The holder may serve for hours: the packed copy goes once the formats stand apart.
  block.reset();
  if (!formats) return kExitFailed;
  const auto png = std::find_if(formats->begin(), formats->end(),
                                [](const auto& format) { return format.MimeType == "image/png"; });
  if (png == formats->end()) return kExitFailed;
  std::vector<std::string> none;
  std::string error;
  const auto kind = DesktopSession::Prepare(none, error);
  if (!kind) return kExitFailed;
  if (const auto status = DesktopSession::HoldSelectionWithoutToolkit(*kind, *formats, *ready))
    return *status;
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  if (QImage::fromData(png->Bytes.data(), int(png->Bytes.size()), "PNG").isNull())
    return kExitFailed;
  SetClipboardFormats(*formats);
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->ownsClipboard()) return kExitFailed;
  QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard](QClipboard::Mode mode) {
    if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard()) QCoreApplication::quit();
  });
  const char yes = '1';
  if (::write(*ready, &yes, 1) != 1) return kExitFailed;
  ::close(*ready);
  return QGuiApplication::exec();
}

// Standard error goes nowhere while this lives.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(::fcntl(2, F_DUPFD_CLOEXEC, 3)) {
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, 2);
      ::close(null);
    }
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

// Runs the editor on Picture, read from File, and writes the edited picture back to File as
// Type when the user saves.
int EditFile(TBitmap& Picture, TSaveType Type, const std::string& File) {
  try {
    // A picture read from a file becomes what a capture of this screen is.
    Picture.SetPixelFormat(pfDevice);
    std::unique_ptr<TBitmap> edited = RunEditor(Picture);
    if (!edited) return kExitCancelled;
    TPicture result;
    result.SetGraphic(std::move(edited));
    WritePicture(Type, result, File);
    return kExitWritten;
  } catch (const std::exception& e) {
    return ReportFailure(e.what());
  }
}

}  // namespace

bool IsCommandLine(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  TakeBackendOption(arguments);
  return !arguments.empty();
}

int RunCommandLine(int argc, char** argv) {
  if (std::string_view(argv[1]) == kHoldClipboard) {
    qInstallMessageHandler(QuietQtMessages);
    return HoldClipboard(argc, argv);
  }
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::vector<std::string> rest = arguments;
  const std::optional<std::string> backendName = TakeBackendOption(rest);
  const TCommandLine command = ParseCommandLine({rest.begin(), rest.end()});
  if (const std::optional<int> answered = AnswerWithoutCapture(command, HelpAudience(backendName)))
    return *answered;
  if (command.Action == caStopRecording) return StopRecording();

  // `edit FILE`: a file that cannot be edited is refused before anything else.
  std::optional<TSaveType> editType;
  std::unique_ptr<TBitmap> editing;
  if (command.Action == caEdit) {
    const std::string& file = command.Capture.File;
    editType = SaveTypeOfFileName(file);
    if (!editType) {
      return ReportFailure("cannot tell the type of \"" + file +
                           "\" from its extension: use .png, .jpg, .jpeg, .bmp or .gif");
    }
    try {
      // What the image readers say of a broken file (libpng writes to standard error itself)
      // would stand beside our one line.
      const QuietStandardError quiet;
      editing = ReadImageForEditing(file);
    } catch (const std::exception& e) {
      return ReportFailure(e.what());
    }
  }

  std::string error;
  const auto kind = DesktopSession::Prepare(arguments, error);
  if (!kind) {
    WriteErrorLine(error);
    return kExitFailed;
  }
  qInstallMessageHandler(QuietQtMessages);
  int qtArgc = 1;
  TApplication app(qtArgc, argv);
  std::unique_ptr<DesktopSession> session;
  try {
    session = std::make_unique<DesktopSession>(*kind, app);
  } catch (const std::exception& e) {
    return ReportFailure(e.what());
  }
  if (editing) return EditFile(*editing, *editType, command.Capture.File);
  const TBackend& backend = session->Backend();
  if (command.Action == caListMonitors) return PrintMonitors(*backend.Screen);
  IPointer* pointer = backend.Can.PointerPicture ? backend.Pointer : nullptr;
  // Where no program may read the pointer's picture, the desktop may draw it in instead.
  if (command.Capture.Pointer && !backend.Can.PointerPicture && backend.Can.PointerInCopies)
    backend.Screen->SetDrawPointer(true);
  CommandHost host(*backend.Windows, *backend.Screen, backend.Can, backend.Pointer);
  if (command.Action == caRecord)
    return RunRecordCommand(command, *session, {backend.Screen, backend.Windows, pointer}, host);
  const TCaptureOutcome outcome =
      RunCapture(command.Capture, {backend.Screen, backend.Windows, pointer}, host);
  return FinishCapture(outcome);
}

}  // namespace snapdeck
