// The capture hot key through the portal's GlobalShortcuts interface: every change of the
// registered combinations binds the whole set in a new session, which replaces the old one
// only once it holds the combination asked for.

#include <QString>

#include "desktop/wayland/portal/Portal.h"
#include "desktop/wayland/portal/PortalTexts.h"
#include "desktop/wayland/portal/ShortcutSession.h"
#include "platform/Messages.h"

namespace snapdeck {

namespace {

bool IsLetter(unsigned Key) {
  return Key >= 65 && Key <= 90;
}

// The trigger in the freedesktop shortcut notation the portal takes: modifiers joined by '+', then
// the key's keysym name ("CTRL+ALT+g").
QString Trigger(unsigned Modifiers, unsigned Key) {
  QString trigger;
  if (Modifiers & MOD_CONTROL) trigger += QStringLiteral("CTRL+");
  if (Modifiers & MOD_ALT) trigger += QStringLiteral("ALT+");
  trigger += QChar(char16_t(u'a' + (Key - 65)));
  return trigger;
}

// A shortcut's id names the combination too: a new choice is a new shortcut for the desktop,
// which takes the preferred trigger of a shortcut only the first time it sees its id.
QString ShortcutId(int Id, unsigned Modifiers, unsigned Key) {
  return QStringLiteral("hotkey-%1-%2").arg(Id).arg(Trigger(Modifiers, Key));
}

}  // namespace

PortalHotKey::PortalHotKey(QDBusConnection Bus, PortalLimits Limits)
    : bus_(std::move(Bus)), limits_(Limits) {}

PortalHotKey::~PortalHotKey() = default;

bool PortalHotKey::Bind(const std::map<int, Combination>& Wanted, int MustHave) {
  if (Wanted.empty()) {
    registered_.clear();
    session_.reset();
    return true;
  }
  QList<portal::PortalShortcut> shortcuts;
  for (const auto& [id, combination] : Wanted) {
    QVariantMap properties;
    properties.insert(QStringLiteral("description"),
                      QStringLiteral("Snapdeck: take the armed capture"));
    properties.insert(QStringLiteral("preferred_trigger"),
                      Trigger(combination.Modifiers, combination.Key));
    shortcuts << portal::PortalShortcut{ShortcutId(id, combination.Modifiers, combination.Key),
                                        properties};
  }
  auto session = std::make_unique<portal::ShortcutSession>(bus_, limits_);
  QStringList bound;
  if (!session->Create(lastError_) || !session->Bind(shortcuts, bound, lastError_)) return false;
  if (const auto must = Wanted.find(MustHave); must != Wanted.end()) {
    const Combination& c = must->second;
    if (!bound.contains(ShortcutId(MustHave, c.Modifiers, c.Key))) {
      lastError_ =
          FormatText(portal_texts::ShortcutNotBound, {Trigger(c.Modifiers, c.Key).toStdString()});
      return false;
    }
  }
  // Only what the desktop bound stays registered.
  std::map<int, Combination> kept;
  for (const auto& [id, combination] : Wanted) {
    if (bound.contains(ShortcutId(id, combination.Modifiers, combination.Key)))
      kept.emplace(id, combination);
  }
  // An activation counts while its shortcut is what an identifier holds: one left from a
  // registration that failed later fires nothing.
  session->OnActivated = [this](const QString& Shortcut) {
    for (const auto& [id, combination] : registered_) {
      if (ShortcutId(id, combination.Modifiers, combination.Key) != Shortcut) continue;
      if (handler_) handler_(id);
      return;
    }
  };
  registered_ = std::move(kept);
  session_ = std::move(session);  // closes the previous session
  return true;
}

bool PortalHotKey::RegisterHotKey(int Id, unsigned Modifiers, unsigned Key) {
  lastError_.clear();
  std::map<int, Combination> wanted = registered_;
  wanted.erase(Id);
  if (!IsLetter(Key)) {
    // No key: Id holds nothing that can fire, and the desktop need not keep its old one.
    if (registered_.count(Id) != 0 && !Bind(wanted, -1)) registered_.erase(Id);
    return true;
  }
  const Combination combination{Modifiers, Key};
  if (const auto held = registered_.find(Id);
      held != registered_.end() && held->second == combination && session_ && session_->Open())
    return true;
  wanted.emplace(Id, combination);
  if (Bind(wanted, Id)) return true;
  registered_.erase(Id);
  return false;
}

bool PortalHotKey::UnregisterHotKey(int Id) {
  if (registered_.count(Id) == 0) return false;
  std::map<int, Combination> wanted = registered_;
  wanted.erase(Id);
  // Where the desktop gives no new session, the old one stays but Id no longer fires.
  if (!Bind(wanted, -1)) registered_.erase(Id);
  return true;
}

void PortalHotKey::SetHandler(Handler OnHotKey) {
  handler_ = std::move(OnHotKey);
}

}  // namespace snapdeck
