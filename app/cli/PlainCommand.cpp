// Command-line captures without a toolkit: the desktop is opened by its back end on a
// connection of the process's own, and the capture runs on it with a host that only waits and
// writes.

#include "app/cli/PlainCommand.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/capture/BackendChoice.h"
#include "app/capture/Texts.h"
#include "app/cli/WindowProgram.h"
#include "desktop/CommandDesktop.h"
#include "desktop/wayland/WaylandCommandDesktop.h"
#include "desktop/x11/X11CommandDesktop.h"
#include "platform/Messages.h"
#include "platform/StandardStreams.h"

namespace snapdeck {

namespace {

// The desktop of Kind opened without the toolkit. nullptr with Error empty where that desktop
// needs the window program; nullptr with Error set where its display cannot be opened.
std::unique_ptr<ICommandDesktop> OpenCommandDesktop(TBackendKind Kind, std::string& Error) {
  const auto cannotOpen = [&Error](const char* Name) {
    Error = std::string(texts::CannotOpenDisplayPrefix) + Name +
            std::string(texts::CannotOpenDisplaySuffix);
  };
  if (Kind == bkWayland) {
    // A compositor without the screen copy is read through the portal, on the window program's
    // session bus.
    WaylandCommandDesktop::TOpening opening = WaylandCommandDesktop::woOpened;
    std::unique_ptr<ICommandDesktop> desktop =
        WaylandCommandDesktop::Connect(ScreenCopyModulePath(), opening);
    if (opening == WaylandCommandDesktop::woNoCompositor) cannotOpen("Wayland");
    return desktop;
  }
  std::unique_ptr<ICommandDesktop> desktop = X11CommandDesktop::Connect();
  if (!desktop) cannotOpen("X11");
  return desktop;
}

// Opens into Desktop the desktop that Backend and the environment choose; the exit status after
// the one line of a failure, or nullopt (Desktop stays empty where that desktop needs the window
// program).
std::optional<int> OpenDesktop(const std::optional<std::string>& Backend,
                               std::unique_ptr<ICommandDesktop>& Desktop) {
  const TBackendChoice choice = ChooseBackend(Backend, ProcessEnvironment);
  if (!choice.Kind) {
    WriteErrorLine(choice.Error);
    return kExitFailed;
  }
  std::string error;
  try {
    Desktop = OpenCommandDesktop(*choice.Kind, error);
  } catch (const std::exception& e) {
    return ReportFailure(e.what());
  }
  if (!Desktop && !error.empty()) {
    WriteErrorLine(error);
    return kExitFailed;
  }
  return std::nullopt;
}

}  // namespace

bool SayFailureOnce(const std::string& Line) {
  static std::mutex lock;
  static bool said = false;
  const std::lock_guard<std::mutex> hold(lock);
  if (said) return false;
  said = true;
  WriteErrorLine(Line);
  return true;
}

int ReportFailure(const std::string& Message) {
  // The back end's own texts may carry the program's name already.
  if (!SayFailureOnce((Message.rfind("snapdeck: ", 0) == 0 ? "" : "snapdeck: ") +
                      EscapeControls(Message))) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  return kExitFailed;
}

THelpAudience HelpAudience(const std::optional<std::string>& Backend) {
  const TBackendChoice choice = ChooseBackend(Backend, ProcessEnvironment);
  if (!choice.Kind) return haManual;
  return *choice.Kind == bkWayland ? haWayland : haX11;
}

std::optional<int> AnswerWithoutCapture(const TCommandLine& Command, THelpAudience Audience) {
  switch (Command.Action) {
    case caHelp:
      std::cout << CommandLineHelp(Audience);
      return std::cout.flush() ? kExitWritten : kExitFailed;
    case caVersion:
      std::cout << VersionLine() << '\n';
      return std::cout.flush() ? kExitWritten : kExitFailed;
    case caError:
      return ReportFailure(Command.Error + " (see snapdeck --help)");
    case caListMonitors:
    case caCapture:
    case caEdit:
    case caRecord:
    case caStopRecording:
      break;
  }
  return std::nullopt;
}

int FinishCapture(const TCaptureOutcome& Outcome) {
  if (Outcome.Status == kExitFailed) return ReportFailure(Outcome.Error);
  // A name that the program chose or expanded is news to the caller.
  if (!Outcome.Path.empty() && !(std::cout << Outcome.Path << std::endl))
    return ReportFailure("cannot write to standard output");
  return Outcome.Status;
}

void PlainCommandHost::Wait(std::int64_t Ms) {
  if (screen_ != nullptr) {
    WaitWatchingTheScreen(*screen_, Ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
  }
}

std::optional<TRect> PlainCommandHost::SelectInto(const TMonitor&, TPicture&) {
  throw std::logic_error("a selection needs the window program");
}

void PlainCommandHost::CopyToClipboard(TPicture&, const std::string&) {
  throw std::logic_error("the clipboard needs the window program");
}

void PlainCommandHost::WriteStandardOutput(std::span<const std::uint8_t> Bytes) {
  if (std::fwrite(Bytes.data(), 1, Bytes.size(), stdout) != Bytes.size() ||
      std::fflush(stdout) != 0) {
    // SIGPIPE is ignored from the start: a reader that went away shows as EPIPE.
    if (errno == EPIPE)
      throw std::runtime_error("standard output was closed before the picture was written");
    throw std::runtime_error(std::string("cannot write to standard output: ") +
                             std::strerror(errno));
  }
}

int PrintMonitors(IScreenGrabber& Screen) {
  try {
    for (const TMonitor& monitor : Screen.Monitors())
      if (!monitor.Name.empty()) std::cout << monitor.Name << '\n';
  } catch (const std::exception& e) {
    return ReportFailure(e.what());
  }
  return std::cout.flush() ? kExitWritten : kExitFailed;
}

std::optional<int> ListMonitorsWithoutToolkit(const std::optional<std::string>& Backend) {
  std::unique_ptr<ICommandDesktop> desktop;
  if (const std::optional<int> failed = OpenDesktop(Backend, desktop)) return *failed;
  if (!desktop) return std::nullopt;
  return PrintMonitors(*desktop->Backend().Screen);
}

std::optional<int> RunWithoutToolkit(const TCaptureRequest& Request,
                                     const std::optional<std::string>& Backend) {
  std::unique_ptr<ICommandDesktop> desktop;
  if (const std::optional<int> failed = OpenDesktop(Backend, desktop)) return *failed;
  if (!desktop) return std::nullopt;
  const TBackend opened = desktop->Backend();
  TCommandBackend backend{opened.Screen, nullptr, nullptr};
  if (Request.Kind == ckWindow) backend.Windows = desktop->Windows();
  if (Request.Pointer && opened.Can.PointerPicture) backend.Pointer = opened.Pointer;
  if (Request.Pointer && opened.Can.PointerInCopies) opened.Screen->SetDrawPointer(true);
  PlainCommandHost host(opened.Screen);
  const TCaptureOutcome outcome = RunCapture(Request, backend, host);
  // Started by a launcher (a desktop file's action), the command ends its busy feedback.
  if (const char* startup = std::getenv("DESKTOP_STARTUP_ID"); startup != nullptr && *startup)
    desktop->EndLaunchFeedback(startup);
  return FinishCapture(outcome);
}

}  // namespace snapdeck
