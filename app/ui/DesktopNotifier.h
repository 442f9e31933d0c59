#pragma once
// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Every call is asynchronous: with no
// session bus, or no service on it, nothing is shown and nothing waits.

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string_view>

namespace snapdeck {

class DesktopNotifier : public QObject {
  Q_OBJECT

 public:
  explicit DesktopNotifier(QObject* parent) : QObject(parent) {}

  // Shows Text, in place of the notification this object showed last if that is still up.
  void Show(std::string_view Text);
  // The same with a button of the label Label where the service shows actions (it says so in
  // its capabilities); a click on it calls OnAction.
  void ShowWithAction(std::string_view Text, std::string_view Label,
                      std::function<void()> OnAction);
  // Takes the last notification down, if it is still up.
  void Close();

 private:
  void Notify(std::string_view Text, const QStringList& Actions);

 private slots:
  // The service's ActionInvoked signal.
  void ActionInvoked(uint Id, const QString& Key);

 private:
  std::uint32_t shown_ = 0;  // the service's id of the last notification, 0 for none
  std::function<void()> onAction_;
  bool listening_ = false;  // ActionInvoked is connected
  int actions_ = -1;        // whether the service shows actions: -1 not known yet, 0, 1
  QString pendingText_;     // shown once the capabilities are known
  QString pendingLabel_;
};

}  // namespace snapdeck
