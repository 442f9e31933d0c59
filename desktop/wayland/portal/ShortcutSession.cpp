// A GlobalShortcuts session: its creation, the one binding of its shortcuts, their
// activations, and its end (closed by us, or by the portal).

#include "desktop/wayland/portal/ShortcutSession.h"

#include <QDBusMessage>
#include <QDBusMetaType>

#include "desktop/wayland/portal/PortalRequest.h"
#include "desktop/wayland/portal/PortalTexts.h"

namespace snapdeck::portal {

QDBusArgument& operator<<(QDBusArgument& Argument, const PortalShortcut& Shortcut) {
  Argument.beginStructure();
  Argument << Shortcut.Id << Shortcut.Properties;
  Argument.endStructure();
  return Argument;
}

const QDBusArgument& operator>>(const QDBusArgument& Argument, PortalShortcut& Shortcut) {
  Argument.beginStructure();
  Argument >> Shortcut.Id >> Shortcut.Properties;
  Argument.endStructure();
  return Argument;
}

namespace {

void RegisterTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    return true;
  }();
  static_cast<void>(registered);
}

// session_handle is documented as a string, though it names an object path; either is taken.
QString PathOf(const QVariant& Value) {
  if (Value.metaType() == QMetaType::fromType<QDBusObjectPath>())
    return Value.value<QDBusObjectPath>().path();
  return Value.toString();
}

}  // namespace

ShortcutSession::ShortcutSession(QDBusConnection Bus, PortalLimits Limits)
    : bus_(std::move(Bus)), limits_(Limits) {
  RegisterTypes();
}

ShortcutSession::~ShortcutSession() {
  if (path_.isEmpty()) return;
  const QString path = path_;
  StopListening();
  bus_.send(QDBusMessage::createMethodCall(
      QLatin1String(kService), path, QLatin1String(kSessionInterface), QStringLiteral("Close")));
}

void ShortcutSession::Listen(bool On) {
  struct Signal {
    QString Path;
    const char* Interface;
    const char* Name;
    const char* Slot;
  };
  // Activations are signals of the portal object that name their session.
  const Signal watched[] = {
      {QLatin1String(kObjectPath), kShortcutsInterface, "Activated",
       SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap))},
      {path_, kSessionInterface, "Closed", SLOT(Closed(QVariantMap))},
  };
  for (const Signal& signal : watched) {
    const QString service = QLatin1String(kService);
    const QString interface = QLatin1String(signal.Interface);
    const QString name = QLatin1String(signal.Name);
    if (On)
      bus_.connect(service, signal.Path, interface, name, this, signal.Slot);
    else
      bus_.disconnect(service, signal.Path, interface, name, this, signal.Slot);
  }
}

void ShortcutSession::StopListening() {
  Listen(false);
  path_.clear();
}

bool ShortcutSession::Create(std::string& Error) {
  PortalRequest request(bus_, limits_);
  QVariantMap options;
  options.insert(QStringLiteral("session_handle_token"), NewToken());
  const PortalAnswer answer =
      request.Run(QLatin1String(kShortcutsInterface), QStringLiteral("CreateSession"), {}, options);
  if (answer.Result != PortalAnswer::Answered || answer.Code != kResponseSuccess) {
    Error = FailureText(answer, portal_texts::ShortcutRequest, portal_texts::ShortcutsRefused,
                        portal_texts::ShortcutsFailed, limits_);
    return false;
  }
  const QString path = PathOf(answer.Results.value(QStringLiteral("session_handle")));
  if (path.isEmpty()) {
    Error = portal_texts::NoSessionHandle;
    return false;
  }
  path_ = path;
  Listen(true);
  return true;
}

bool ShortcutSession::Bind(const QList<PortalShortcut>& Shortcuts, QStringList& Bound,
                           std::string& Error) {
  PortalRequest request(bus_, limits_);
  const PortalAnswer answer = request.Run(
      QLatin1String(kShortcutsInterface), QStringLiteral("BindShortcuts"),
      {QVariant::fromValue(QDBusObjectPath(path_)), QVariant::fromValue(Shortcuts), QString()}, {});
  if (answer.Result != PortalAnswer::Answered || answer.Code != kResponseSuccess) {
    Error = FailureText(answer, portal_texts::ShortcutRequest, portal_texts::ShortcutsRefused,
                        portal_texts::ShortcutsFailed, limits_);
    return false;
  }
  Bound.clear();
  const QVariant list = answer.Results.value(QStringLiteral("shortcuts"));
  if (list.canConvert<QDBusArgument>()) {
    for (const PortalShortcut& shortcut :
         qdbus_cast<QList<PortalShortcut>>(list.value<QDBusArgument>()))
      Bound << shortcut.Id;
  }
  return true;
}

void ShortcutSession::Activated(const QDBusObjectPath& Session, const QString& Id, qulonglong,
                                const QVariantMap&) {
  if (Session.path() != path_ || !OnActivated) return;
  OnActivated(Id);
}

void ShortcutSession::Closed(const QVariantMap&) {
  // The portal ended the session: its shortcuts fire no more, and there is nothing to close.
  StopListening();
}

}  // namespace snapdeck::portal
