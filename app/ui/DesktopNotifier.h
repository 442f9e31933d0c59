#pragma once
// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Every call is asynchronous: with no
// session bus, or no service on it, nothing is shown and nothing waits.

#include <QObject>
#include <cstdint>
#include <string_view>

namespace snapdeck {

class DesktopNotifier : public QObject {
 public:
  explicit DesktopNotifier(QObject* parent) : QObject(parent) {}

  // Shows Text, in place of the notification this object showed last if that is still up.
  void Show(std::string_view Text);
  // Takes the last notification down, if it is still up.
  void Close();

 private:
  std::uint32_t shown_ = 0;  // the service's id of the last notification, 0 for none
};

}  // namespace snapdeck
