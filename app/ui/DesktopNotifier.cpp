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
// The key of the one action a notification of ours offers (a recording's "Stop").
const QString kActionKey = QStringLiteral("stop");

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void DesktopNotifier::Show(std::string_view Text) {
  Notify(Text, QStringList());
}

void DesktopNotifier::ShowWithAction(std::string_view Text, std::string_view Label,
                                     std::function<void()> OnAction) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  onAction_ = std::move(OnAction);
  if (!listening_) {
    listening_ = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                             SLOT(ActionInvoked(uint, QString)));
  }
  if (actions_ >= 0) {
    Notify(Text, actions_ == 1 ? QStringList{kActionKey, ToQString(Label)} : QStringList());
    return;
  }
  // The first time the service's capabilities are asked for; the text waits for the answer.
  const bool asking = !pendingText_.isNull() || !pendingLabel_.isNull();
  pendingText_ = ToQString(Text);
  pendingLabel_ = ToQString(Label);
  if (asking) return;
  const QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities");
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    const QDBusPendingReply<QStringList> reply = *done;
    actions_ = !reply.isError() && reply.value().contains(QStringLiteral("actions")) ? 1 : 0;
    const QString text = pendingText_;
    const QString label = pendingLabel_;
    pendingText_ = QString();
    pendingLabel_ = QString();
    Notify(text.toStdString(), actions_ == 1 ? QStringList{kActionKey, label} : QStringList());
    done->deleteLater();
  });
}

void DesktopNotifier::ActionInvoked(uint Id, const QString& Key) {
  if (Id == shown_ && shown_ != 0 && Key == kActionKey && onAction_) onAction_();
}

void DesktopNotifier::Notify(std::string_view Text, const QStringList& Actions) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  const QString name = ToQString(texts::MainCaption);
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout: 0, never,
  // since what it tells of (an armed capture, a recording) lasts until it ends (a service's
  // default, such as 10 s, would take it away before); the end closes it.
  call << name << shown_ << QStringLiteral("snapdeck") << name << ToQString(Text) << Actions
       << QVariantMap() << 0;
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
