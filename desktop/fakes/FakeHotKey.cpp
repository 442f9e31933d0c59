// The test hot key.

#include "desktop/fakes/FakeHotKey.h"

namespace snapdeck {

namespace {

const char* Result(bool Value) {
  return Value ? "true" : "false";
}

}  // namespace

bool FakeHotKey::RegisterHotKey(int Id, unsigned Modifiers, unsigned Key) {
  Registered.erase(Id);
  const Combination combination{Modifiers, Key};
  const bool ok = !HeldElsewhere.contains(combination);
  if (ok) Registered[Id] = combination;
  Calls.push_back("RegisterHotKey " + std::to_string(Id) + " " + std::to_string(Modifiers) + " " +
                  std::to_string(Key) + " -> " + Result(ok));
  return ok;
}

bool FakeHotKey::UnregisterHotKey(int Id) {
  const bool held = Registered.erase(Id) > 0;
  Calls.push_back("UnregisterHotKey " + std::to_string(Id) + " -> " + Result(held));
  return held;
}

bool FakeHotKey::Press(unsigned Modifiers, unsigned Key) {
  if (Key < 65 || Key > 90) return false;
  bool fired = false;
  // Copied first: the handler may register again.
  const auto registered = Registered;
  for (const auto& [id, combination] : registered) {
    if (combination.Modifiers == Modifiers && combination.Key == Key) {
      fired = true;
      if (handler_) handler_(id);
    }
  }
  return fired;
}

}  // namespace snapdeck
