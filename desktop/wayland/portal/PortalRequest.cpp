// One portal request: listening on the predicted Request path, the call, the wait for the
// Response signal within the limits, and Close for a request that stays unanswered.

#include "desktop/wayland/portal/PortalRequest.h"

#include <QDBusObjectPath>
#include <QRandomGenerator>
#include <QTimer>

#include "desktop/wayland/portal/PortalTexts.h"
#include "platform/Messages.h"

namespace snapdeck::portal {

QString NewToken() {
  return QStringLiteral("snapdeck_%1")
      .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

QString PredictedPath(const QDBusConnection& Bus, const QString& Folder, const QString& Token) {
  QString sender = Bus.baseService();
  if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return QStringLiteral("%1/%2/%3/%4").arg(QLatin1String(kObjectPath), Folder, sender, Token);
}

namespace {

// Whole seconds of a limit, rounded up, for the messages.
int Seconds(std::chrono::milliseconds Limit) {
  return int((Limit.count() + 999) / 1000);
}

}  // namespace

std::string FailureText(const PortalAnswer& Answer, const char* RequestName, const char* Refused,
                        const char* Failed, const PortalLimits& Limits) {
  switch (Answer.Result) {
    case PortalAnswer::CallError:
      return FormatText(portal_texts::CallFailed,
                        {RequestName, Answer.Error.toUtf8().toStdString()});
    case PortalAnswer::NoReply:
      return FormatText(portal_texts::NoAnswer,
                        {RequestName, std::to_string(Seconds(Limits.Reply))});
    case PortalAnswer::NoResponse:
      return FormatText(portal_texts::NoAnswer,
                        {RequestName, std::to_string(Seconds(Limits.Answer))});
    case PortalAnswer::Answered:
      break;
  }
  if (Answer.Code == kResponseCancelled) return Refused;
  return FormatText(Failed, {std::to_string(Answer.Code)});
}

PortalRequest::PortalRequest(QDBusConnection Bus, PortalLimits Limits)
    : bus_(std::move(Bus)), limits_(Limits) {}

PortalRequest::~PortalRequest() {
  StopListening();
}

bool PortalRequest::Listen(const QString& Path) {
  StopListening();
  path_ = Path;
  return bus_.connect(QLatin1String(kService), path_, QLatin1String(kRequestInterface),
                      QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
}

void PortalRequest::StopListening() {
  if (path_.isEmpty()) return;
  bus_.disconnect(QLatin1String(kService), path_, QLatin1String(kRequestInterface),
                  QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
  path_.clear();
}

void PortalRequest::OnResponse(uint Code, const QVariantMap& Results) {
  if (answered_) return;
  answered_ = true;
  answer_.Result = PortalAnswer::Answered;
  answer_.Code = Code;
  answer_.Results = Results;
  loop_.quit();
}

PortalAnswer PortalRequest::Run(const QString& Interface, const QString& Method,
                                const QVariantList& Arguments, QVariantMap Options) {
  answered_ = false;
  answer_ = {};
  const QString token = NewToken();
  Options.insert(QStringLiteral("handle_token"), token);
  if (!Listen(PredictedPath(bus_, QStringLiteral("request"), token))) {
    answer_.Result = PortalAnswer::CallError;
    answer_.Error = bus_.lastError().message();
    return answer_;
  }

  auto call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kObjectPath),
                                             Interface, Method);
  call.setArguments(QVariantList(Arguments) << Options);
  // The reply only hands out the request object: waiting for it without an event loop keeps
  // every other event, the Response signal too, queued until the wait below.
  const QDBusMessage reply = bus_.call(call, QDBus::Block, int(limits_.Reply.count()));
  if (reply.type() != QDBusMessage::ReplyMessage) {
    StopListening();
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
      answer_.Result = PortalAnswer::NoReply;
    } else {
      answer_.Result = PortalAnswer::CallError;
      answer_.Error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    }
    return answer_;
  }
  const QList<QVariant> values = reply.arguments();
  const QString handle =
      values.isEmpty() ? QString() : qvariant_cast<QDBusObjectPath>(values.first()).path();
  if (!handle.isEmpty() && handle != path_) Listen(handle);

  if (!answered_) {
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop_, &QEventLoop::quit);
    limit.start(limits_.Answer);
    loop_.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (!answered_) {
    // Withdraws the request, so that no dialog of it stays up; the portal sends no Response.
    bus_.send(QDBusMessage::createMethodCall(
        QLatin1String(kService), path_, QLatin1String(kRequestInterface), QStringLiteral("Close")));
    answer_.Result = PortalAnswer::NoResponse;
  }
  StopListening();
  return answer_;
}

}  // namespace snapdeck::portal
