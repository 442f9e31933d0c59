// Starting and steering the portal stand-in on a private session bus.

#include "tests/desktop/wayland/portal/StandIn.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace snapdeck::test {

namespace {

constexpr const char* kDbusRunSession = "/usr/bin/dbus-run-session";
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kScript =
    SNAPDECK_SOURCE_DIR "/tests/desktop/wayland/portal/portal_standin.py";
constexpr const char* kControlService = "org.snapdeck.PortalStandIn";
constexpr const char* kControlPath = "/org/snapdeck/PortalStandIn";
constexpr const char* kControlInterface = "org.snapdeck.PortalStandIn";
// The stand-in starts a bus and a Python interpreter: generous for a loaded machine.
constexpr int kStartLimitMs = 60'000;

// Reads one line from Fd within the limit; nullopt on end of file or time out.
std::optional<std::string> ReadLine(int Fd, int LimitMs) {
  std::string line;
  const QDeadlineTimer deadline(LimitMs);
  while (!deadline.hasExpired()) {
    pollfd p{Fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c = 0;
    const ssize_t n = ::read(Fd, &c, 1);
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

}  // namespace

std::string StandInUnavailable() {
  if (!std::filesystem::exists(kDbusRunSession))
    return std::string(kDbusRunSession) + " is missing (package dbus-daemon)";
  if (!std::filesystem::exists(kPython)) return std::string(kPython) + " is missing";
  const std::string check = std::string(kPython) +
                            " -c 'import dbus, dbus.mainloop.glib, gi.repository.GLib, PIL' "
                            ">/dev/null 2>&1";
  if (std::system(check.c_str()) != 0)
    return "the stand-in needs python3-dbus, python3-gi and python3-pil";
  return {};
}

PortalStandIn::PortalStandIn(const std::string& Offer, const std::string& Folder) {
  int input[2];
  int output[2];
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(input[0], 0);
    ::dup2(output[1], 1);
    const std::string offer = "--offer=" + Offer;
    const std::string folder = "--folder=" + Folder;
    ::execl(kDbusRunSession, kDbusRunSession, "--", kPython, kScript, offer.c_str(), folder.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  lifeline_ = input[1];
  const auto address = ReadLine(output[0], kStartLimitMs);
  ::close(output[0]);
  if (!address) throw std::runtime_error("the portal stand-in did not start");
  address_ = *address;
  static int connections = 0;
  name_ = QStringLiteral("standin-%1").arg(++connections);
  const QDBusConnection bus =
      QDBusConnection::connectToBus(QString::fromStdString(*address), name_);
  if (!bus.isConnected())
    throw std::runtime_error("cannot connect to the stand-in's bus: " +
                             bus.lastError().message().toStdString());
}

PortalStandIn::~PortalStandIn() {
  QDBusConnection::disconnectFromBus(name_);
  if (lifeline_ >= 0) ::close(lifeline_);
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

QDBusConnection PortalStandIn::Bus() const {
  return QDBusConnection(name_);
}

void PortalStandIn::Control(const QString& Method, const QVariantList& Arguments) {
  auto call =
      QDBusMessage::createMethodCall(kControlService, kControlPath, kControlInterface, Method);
  call.setArguments(Arguments);
  const QDBusMessage reply = Bus().call(call, QDBus::Block, kStartLimitMs);
  if (reply.type() != QDBusMessage::ReplyMessage)
    throw std::runtime_error("stand-in control " + Method.toStdString() +
                             " failed: " + reply.errorMessage().toStdString());
}

QStringList PortalStandIn::ControlList(const QString& Method) {
  auto call =
      QDBusMessage::createMethodCall(kControlService, kControlPath, kControlInterface, Method);
  const QDBusMessage reply = Bus().call(call, QDBus::Block, kStartLimitMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    throw std::runtime_error("stand-in control " + Method.toStdString() + " failed");
  return reply.arguments().first().toStringList();
}

void PortalStandIn::SetScreenshot(const QString& Mode, const QString& Kind, int Width, int Height) {
  Control("SetScreenshot", {Mode, Kind, Width, Height});
}
void PortalStandIn::SetShortcuts(const QString& Mode) {
  Control("SetShortcuts", {Mode});
}
void PortalStandIn::SetLegacyHandles(bool Legacy) {
  Control("SetLegacyHandles", {Legacy});
}
void PortalStandIn::Answer() {
  Control("Answer", {});
}
QStringList PortalStandIn::Calls() {
  return ControlList("Calls");
}
QStringList PortalStandIn::Sessions() {
  return ControlList("Sessions");
}
void PortalStandIn::Activate(const QString& Session, const QString& Shortcut) {
  Control("Activate", {Session, Shortcut});
}
void PortalStandIn::CloseNewestSession() {
  Control("CloseNewestSession", {});
}

bool ProcessEventsUntil(const std::function<bool()>& Condition) {
  const QDeadlineTimer deadline(20'000);
  while (!Condition()) {
    if (deadline.hasExpired()) return false;
    // The timer wakes the wait, so the deadline is checked even when nothing comes.
    QTimer::singleShot(50, [] {});
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace snapdeck::test
