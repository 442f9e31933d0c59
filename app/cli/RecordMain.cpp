// The recording's host on the toolkit: the waits between frames run the event loop, so that
// the hot key, the notification's action and the stop signals (through a pipe that the signal
// handler writes to) reach it between two frames. `record --stop` finds the recording by the
// process id it keeps in a file of the user's runtime folder.

#include "app/cli/RecordMain.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/DesktopSession.h"
#include "app/capture/HotKeyChoice.h"
#include "app/capture/Recording.h"
#include "app/ui/DesktopNotifier.h"
#include "platform/StandardStreams.h"

namespace snapdeck {

namespace {

// The write end of the pipe that SIGINT and SIGTERM are told through.
int gStopWrite = -1;
// The file of the recording that runs, for the message at exit.
std::string gRecordedFile;

void OnStopSignal(int) {
  const char byte = 1;
  // Nothing can be done in a signal handler when the pipe is full: a stop is on its way then.
  [[maybe_unused]] const ssize_t written = ::write(gStopWrite, &byte, 1);
}

// The toolkit ends the program with exit() when the display's connection breaks, from inside
// a wait of the recording: the frames so far become a finished file on the way out.
void FinishAtExit() {
  if (const auto summary = FinishRecordingNow()) {
    WriteErrorLine(std::string("snapdeck: the display went away: ") +
                   SummaryText(*summary, gRecordedFile));
  }
}

std::string Clock(std::int64_t Ms) {
  const std::int64_t seconds = Ms / 1000;
  const std::string tens = seconds % 60 < 10 ? "0" : "";
  return std::to_string(seconds / 60) + ":" + tens + std::to_string(seconds % 60);
}

class RecordHost final : public IRecordHost {
 public:
  RecordHost(ICommandHost& Host, const TCommandLine& Command, bool HotKey)
      : host_(Host), command_(Command), hotKey_(HotKey), notifier_(nullptr) {}

  std::int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  bool WaitUntil(std::int64_t Ms) override {
    if (stopped_) return true;
    const std::int64_t remaining = Ms - NowMs();
    if (remaining <= 0) {
      QCoreApplication::processEvents();
      return stopped_;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(remaining));
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
    return stopped_;
  }

  std::optional<TRect> Select(const TMonitor& Monitor) override {
    TPicture frozen;
    return host_.SelectInto(Monitor, frozen);
  }

  void Recording(const TRect& Rect, std::int64_t ElapsedMs) override {
    if (ElapsedMs == 0) {
      std::string line = "snapdeck: recording ";
      line += std::to_string(Rect.Width()) + "x" + std::to_string(Rect.Height());
      line += " at " + std::to_string(command_.Record.Fps) + " fps (";
      line += FrameRateText(command_.Record.Fps) + ") into " + command_.Capture.File;
      line += std::string("; Ctrl+C") + (hotKey_ ? ", Ctrl+G" : "");
      line += " or snapdeck record --stop ends it";
      WriteErrorLine(line);
    }
    std::string text = "Recording " + Clock(ElapsedMs) + " into " + command_.Capture.File;
    if (hotKey_) text += "; Ctrl+G stops it";
    notifier_.ShowWithAction(text, "Stop", [this] { Stop(); });
  }

  void Stop() {
    stopped_ = true;
    if (loop_ != nullptr) loop_->quit();
  }
  void Close() { notifier_.Close(); }

 private:
  ICommandHost& host_;
  const TCommandLine& command_;
  bool hotKey_;
  DesktopNotifier notifier_;
  QEventLoop* loop_ = nullptr;
  bool stopped_ = false;
};

// The pid file of this recording, removed at the end when it still names this process.
class PidFile {
 public:
  PidFile() : path_(RecordingPidFile()) { std::ofstream(path_) << ::getpid() << '\n'; }
  ~PidFile() {
    std::ifstream in(path_);
    pid_t pid = 0;
    if (in >> pid && pid == ::getpid()) std::filesystem::remove(path_);
  }
  PidFile(const PidFile&) = delete;
  PidFile& operator=(const PidFile&) = delete;

 private:
  std::string path_;
};

// Whether Pid is a running process of this program (snapdeck or its window program); an ended
// one, even before its parent has reaped it, has no executable any more.
bool IsSnapdeck(pid_t Pid) {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(Pid) + "/exe", error);
  return !error && exe.filename().string().rfind("snapdeck", 0) == 0;
}

}  // namespace

const std::string& RecordedFile() {
  return gRecordedFile;
}

std::string RecordingPidFile() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0' && std::filesystem::is_directory(runtime))
    return (std::filesystem::path(runtime) / "snapdeck-record.pid").string();
  return (std::filesystem::temp_directory_path() /
          ("snapdeck-record-" + std::to_string(::getuid()) + ".pid"))
      .string();
}

int RunRecordCommand(const TCommandLine& Command, DesktopSession& Session,
                     const TCommandBackend& Backend, ICommandHost& Host) {
  const TBackend& backend = Session.Backend();
  if (!backend.Can.ScreenFrames) {
    WriteErrorLine(
        "snapdeck: recording is not available on this desktop: it hands programs single "
        "screenshots, not frames");
    return kExitFailed;
  }
  int stopPipe[2];
  if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    WriteErrorLine("snapdeck: cannot record: no pipe for the stop signals");
    return kExitFailed;
  }
  gStopWrite = stopPipe[1];
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);

  bool hotKey = false;
  if (backend.Can.GlobalKeys && backend.HotKey != nullptr)
    hotKey = backend.HotKey->RegisterHotKey(HotKeyId, MOD_CONTROL, DefaultKeyCode);
  RecordHost host(Host, Command, hotKey);
  if (hotKey) {
    Session.SetHotKeyHandler([&host](int Id) {
      if (Id == HotKeyId) host.Stop();
    });
  }
  QSocketNotifier stops(stopPipe[0], QSocketNotifier::Read);
  QObject::connect(&stops, &QSocketNotifier::activated, [&host, stopPipe] {
    char bytes[16];
    while (::read(stopPipe[0], bytes, sizeof bytes) > 0) {
    }
    host.Stop();
  });

  gRecordedFile = Command.Capture.File;
  std::atexit(FinishAtExit);
  TRecordOutcome outcome;
  {
    const PidFile pid;
    outcome = RunRecording(Command.Capture, Command.Record, Backend, host);
  }
  host.Close();
  if (hotKey) backend.HotKey->UnregisterHotKey(HotKeyId);
  // Signals that come now find the program on its way out: they end it as they would any.
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  if (outcome.Written && outcome.Status == kExitWritten)
    WriteErrorLine(std::string("snapdeck: ") + SummaryText(outcome.Summary, Command.Capture.File));
  else if (outcome.Status == kExitFailed)
    WriteErrorLine(std::string("snapdeck: ") + outcome.Error);
  return outcome.Status;
}

int StopRecording() {
  const std::string path = RecordingPidFile();
  std::ifstream in(path);
  pid_t pid = 0;
  if (!(in >> pid) || pid <= 0 || !IsSnapdeck(pid) || ::kill(pid, SIGTERM) != 0) {
    WriteErrorLine("snapdeck: no recording is running");
    return kExitFailed;
  }
  // The recording's file is complete once the process has ended.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (IsSnapdeck(pid) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (IsSnapdeck(pid)) {
    WriteErrorLine("snapdeck: the recording did not end within 30 seconds");
    return kExitFailed;
  }
  return kExitWritten;
}

}  // namespace snapdeck
