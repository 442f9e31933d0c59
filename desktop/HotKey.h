#pragma once
// The system-wide capture hot key: RegisterHotKey and UnregisterHotKey as the program knows
// them, and a handler that is called each time a registered combination is pressed.
// Each back end implements it (desktop/x11, desktop/wayland); FakeHotKey (desktop/fakes) is the
// test double.
//
// How the presses reach the program is the back end's own business: one is fed the window
// system's events by the program's native event filter, another listens on the session bus.
// The handler runs on the user-interface thread.

#include <functional>

namespace snapdeck {

// Modifier values of RegisterHotKey.
inline constexpr unsigned MOD_ALT = 1;
inline constexpr unsigned MOD_CONTROL = 2;

class IHotKey {
 public:
  using Handler = std::function<void(int Id)>;

  virtual ~IHotKey() = default;

  // Registers the combination of Modifiers (MOD_ALT and/or MOD_CONTROL) and the virtual-key
  // code Key under Id, replacing what Id held. Key codes 65 to 90 are the letters A to Z;
  // other codes (64 when no letter is selected) name no key here: the registration succeeds
  // and nothing fires. Returns false when the combination cannot be had (another program
  // holds it); Id then holds nothing.
  virtual bool RegisterHotKey(int Id, unsigned Modifiers, unsigned Key) = 0;

  // Removes what Id holds. Returns false when it held nothing.
  virtual bool UnregisterHotKey(int Id) = 0;

  // The handler called with the identifier on each press of a registered combination.
  virtual void SetHandler(Handler OnHotKey) = 0;
};

}  // namespace snapdeck
