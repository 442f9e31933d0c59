// Notify and CloseNotification of the notification service, called without waiting; the id a
// Notify returns is kept so that the next notification replaces this one.

#include "app/ui/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "app/capture/Texts.h"

namespace snapdeck {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void DesktopNotifier::Show(std::string_view Text) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  const QString name = ToQString(texts::MainCaption);
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (the
  // service's default).
  call << name << shown_ << QStringLiteral("snapdeck") << name << ToQString(Text) << QStringList()
       << QVariantMap() << -1;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    const QDBusPendingReply<std::uint32_t> reply = *done;
    if (!reply.isError()) shown_ = reply.value();
    done->deleteLater();
  });
}

void DesktopNotifier::Close() {
  if (shown_ == 0) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
  call << shown_;
  bus.asyncCall(call);
  shown_ = 0;
}

}  // namespace snapdeck
