#pragma once
// One portal request and its answer, the pattern every portal method shares: the caller names
// a handle token, listens on the Request object path that the token predicts, calls the
// method, moves its listening to the path the reply gives when that differs (portals before
// version 0.9), and waits for the Response signal. A request without an answer in time is
// withdrawn with Request.Close. Private to the portal clients.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>

#include "desktop/wayland/portal/Portal.h"

namespace snapdeck::portal {

inline constexpr const char* kService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
inline constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
inline constexpr const char* kScreenshotInterface = "org.freedesktop.portal.Screenshot";
inline constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

// Response codes of the Request interface.
inline constexpr std::uint32_t kResponseSuccess = 0;
inline constexpr std::uint32_t kResponseCancelled = 1;

// A token for handle_token or session_handle_token: the prefix "snapdeck_" and 64 random bits
// in hex, a valid object path element that no other caller guesses.
QString NewToken();
// The object path that a token gives below Folder ("request", "session") for the connection's
// unique name: ":1.42" becomes "1_42".
QString PredictedPath(const QDBusConnection& Bus, const QString& Folder, const QString& Token);

struct PortalAnswer {
  enum Outcome : std::uint8_t {
    Answered,    // Response came: Code and Results hold it
    CallError,   // the method call failed: Error holds the bus's text
    NoReply,     // the method call had no reply within its limit
    NoResponse,  // the request had no Response within its limit
  };
  Outcome Result = NoResponse;
  std::uint32_t Code = 0;
  QVariantMap Results;
  QString Error;
};

// Turns an answer that is not a success into the text of PortalTexts.h for a request of that
// name, given the texts for a refusal and for another response code.
std::string FailureText(const PortalAnswer& Answer, const char* RequestName, const char* Refused,
                        const char* Failed, const PortalLimits& Limits);

class PortalRequest : public QObject {
  Q_OBJECT

 public:
  PortalRequest(QDBusConnection Bus, PortalLimits Limits);
  ~PortalRequest() override;

  // Calls Method of Interface on the portal object with Arguments followed by Options, into
  // which handle_token is put, and waits for the answer.
  PortalAnswer Run(const QString& Interface, const QString& Method, const QVariantList& Arguments,
                   QVariantMap Options);

 private slots:
  void OnResponse(uint Code, const QVariantMap& Results);

 private:
  bool Listen(const QString& Path);
  void StopListening();

  QDBusConnection bus_;
  PortalLimits limits_;
  QString path_;
  QEventLoop loop_;
  bool answered_ = false;
  PortalAnswer answer_;
};

}  // namespace snapdeck::portal
