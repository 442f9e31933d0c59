#pragma once
// One GlobalShortcuts session of the portal: CreateSession, one BindShortcuts (a session binds
// only once), the Activated signal of its shortcuts, and Close. Private to PortalHotKey.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <string>

#include "desktop/wayland/portal/Portal.h"

namespace snapdeck::portal {

// One element of a(sa{sv}): a shortcut's id and its properties ("description",
// "preferred_trigger" going out; "description", "trigger_description" coming back).
struct PortalShortcut {
  QString Id;
  QVariantMap Properties;
};

QDBusArgument& operator<<(QDBusArgument& Argument, const PortalShortcut& Shortcut);
const QDBusArgument& operator>>(const QDBusArgument& Argument, PortalShortcut& Shortcut);

class ShortcutSession : public QObject {
  Q_OBJECT

 public:
  ShortcutSession(QDBusConnection Bus, PortalLimits Limits);
  // Closes the session when it was created.
  ~ShortcutSession() override;

  // Creates the session; false with the reason in Error.
  bool Create(std::string& Error);
  // Binds Shortcuts; Bound receives the ids that the portal reports bound. False with the
  // reason in Error when the request failed.
  bool Bind(const QList<PortalShortcut>& Shortcuts, QStringList& Bound, std::string& Error);

  // Whether the session was created and the portal has not closed it.
  bool Open() const { return !path_.isEmpty(); }

  // Called with the shortcut's id on each activation of one of this session's shortcuts.
  std::function<void(const QString& Id)> OnActivated;

 private slots:
  void Activated(const QDBusObjectPath& Session, const QString& Id, qulonglong Timestamp,
                 const QVariantMap& Options);
  void Closed(const QVariantMap& Details);

 private:
  void Listen(bool On);
  void StopListening();

  QDBusConnection bus_;
  PortalLimits limits_;
  QString path_;
};

}  // namespace snapdeck::portal

Q_DECLARE_METATYPE(snapdeck::portal::PortalShortcut)
