#pragma once
// The portal stand-in of the tests (portal_standin.py): started inside dbus-run-session, so
// each test has a private session bus of its own with a fake org.freedesktop.portal.Desktop on
// it, plus the stand-in's control object. It is not a real portal: it speaks the documented
// client side of the Screenshot and GlobalShortcuts interfaces and does what the test says.

#include <sys/types.h>

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

namespace snapdeck::test {

// Why the stand-in cannot run here (a missing program or Python module); empty when it can.
std::string StandInUnavailable();

class PortalStandIn {
 public:
  // Offer: "screenshot,shortcuts", one of them, or "" (no portal on the bus at all). Pictures
  // are written into Folder.
  PortalStandIn(const std::string& Offer, const std::string& Folder);
  // Closes the stand-in's standard input, which ends it and its bus.
  ~PortalStandIn();
  PortalStandIn(const PortalStandIn&) = delete;
  PortalStandIn& operator=(const PortalStandIn&) = delete;

  // Our connection to the private bus, for the client under test.
  QDBusConnection Bus() const;
  // The bus's address, for a program that the test starts (DBUS_SESSION_BUS_ADDRESS).
  const std::string& Address() const { return address_; }

  // Screenshot behaviour: "picture" (Kind "rgb", "rgba" or "gray", Width x Height), "stale"
  // (a picture with a file time an hour back), "refuse" (response 1), "fail" (response 2),
  // "silent" (a handle, never a Response), "hang" (not even a reply), "no-uri", "not-local",
  // "not-image", "uri" (the reply names Kind as its URI, and no file is made).
  void SetScreenshot(const QString& Mode, const QString& Kind = "rgb", int Width = 8,
                     int Height = 6);
  // BindShortcuts behaviour: "bind-all", "bind-none", "refuse", "fail", "silent"; or
  // "create-refuse" for CreateSession.
  void SetShortcuts(const QString& Mode);
  // Handles that differ from the predicted path, answered only on Answer().
  void SetLegacyHandles(bool Legacy);
  void Answer();
  // What the clients called, one line each ("Screenshot ...", "Close PATH", "CreateSession",
  // "Bind SESSION ID trigger=T", "Session.Close PATH").
  QStringList Calls();
  QStringList Sessions();
  // Emits Activated for Shortcut in Session (the newest one when empty).
  void Activate(const QString& Session, const QString& Shortcut);
  void CloseNewestSession();

 private:
  void Control(const QString& Method, const QVariantList& Arguments);
  QStringList ControlList(const QString& Method);

  pid_t pid_ = -1;
  int lifeline_ = -1;
  QString name_;
  std::string address_;
};

// Processes events until Condition holds or 20 seconds have passed; whether it held.
bool ProcessEventsUntil(const std::function<bool()>& Condition);

}  // namespace snapdeck::test
