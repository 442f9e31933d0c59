#pragma once
// A hot key for tests: keeps the registrations in a map, refuses the combinations that a test
// says another program holds, and fires the handler when a test "presses" a combination.
// Every call is written to Calls.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/HotKey.h"

namespace snapdeck {

class FakeHotKey : public IHotKey {
 public:
  struct Combination {
    unsigned Modifiers = 0;
    unsigned Key = 0;
    friend auto operator<=>(const Combination&, const Combination&) = default;
  };

  bool RegisterHotKey(int Id, unsigned Modifiers, unsigned Key) override;
  bool UnregisterHotKey(int Id) override;
  void SetHandler(Handler OnHotKey) override { handler_ = std::move(OnHotKey); }

  // Presses Modifiers + Key: calls the handler for every Id that holds exactly that
  // combination of a letter key (65 to 90). Returns whether anything fired.
  bool Press(unsigned Modifiers, unsigned Key);

  // Combinations that "another program" holds: registering them fails.
  std::set<Combination> HeldElsewhere;
  // What each identifier holds now.
  std::map<int, Combination> Registered;
  // "RegisterHotKey Id Modifiers Key -> true|false", "UnregisterHotKey Id -> true|false".
  std::vector<std::string> Calls;

 private:
  Handler handler_;
};

}  // namespace snapdeck
