#pragma once
// The system-wide capture hot key: RegisterHotKey and UnregisterHotKey as the program knows
// them, and a handler that is called each time a registered combination is pressed.
// XcbHotKey (app/x11) is the X11 implementation and FakeHotKey (app/backend/fakes) the test
// double.
//
// Wiring in the Qt program: make an XcbHotKey from the connection of
// QNativeInterface::QX11Application, set the handler (it calls TForm1's hot-key method with
// the identifier), and install a QAbstractNativeEventFilter whose nativeEventFilter returns
// HandleNativeEvent(message) for the event type "xcb_generic_event_t". The handler runs inside
// that call, on the user-interface thread.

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

  // Offers one event of the window system to the hot key: Event is an xcb_generic_event_t*
  // (as a native event filter receives it). Calls the handler on a press of a registered
  // combination and returns true for the events that belong to the hot key, which the caller
  // should then swallow. The fake ignores it.
  virtual bool HandleNativeEvent(const void* Event) = 0;
};

}  // namespace snapdeck
