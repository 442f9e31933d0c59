#pragma once
// The capture hot key on X11: passive key grabs on the root window, one for every key code
// that carries the letter in any keyboard group and every combination of the lock modifiers,
// so that the combination fires whatever layout is active and whatever lock is on.
//
// The program feeds it every xcb event it sees (HandleEvent, from a native event
// filter); a KeyPress of a registered combination calls the handler. The back end acts on
// KeyPress only and swallows the key events that its grabs bring (all reported on the root
// window, where the program has no window); it grabs again when the keyboard mapping changes
// (MappingNotify, or XKB's new-keyboard and map notifications that an XKB client such as Qt
// gets instead; all of them go on to the program as well).

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "desktop/HotKey.h"

namespace snapdeck {

class XcbHotKey : public IHotKey {
 public:
  XcbHotKey(xcb_connection_t* Connection, xcb_window_t Root);
  // Releases every grab.
  ~XcbHotKey() override;
  XcbHotKey(const XcbHotKey&) = delete;
  XcbHotKey& operator=(const XcbHotKey&) = delete;

  // False when another client holds any of the grabs (BadAccess): the grabs that did succeed
  // are released again, so nothing of the combination is left held.
  bool RegisterHotKey(int Id, unsigned Modifiers, unsigned Key) override;
  bool UnregisterHotKey(int Id) override;
  void SetHandler(Handler OnHotKey) override { handler_ = std::move(OnHotKey); }

  // Offers one event of the connection to the hot key. Calls the handler on a press of a
  // registered combination and returns true for the events that belong to the hot key, which
  // the caller should then swallow.
  bool HandleEvent(const xcb_generic_event_t* Event);

  // Reads the keyboard and modifier mapping again and grabs every registration anew; called
  // on the mapping notifications, and by a program that learns of a change in another way.
  void KeyboardMappingChanged();

 private:
  struct Grab {
    xcb_keycode_t Key = 0;
    std::uint16_t Modifiers = 0;
    bool operator==(const Grab&) const = default;
  };
  struct Registration {
    unsigned Modifiers = 0;
    unsigned Key = 0;
    // The X modifier mask of the combination, without the lock modifiers.
    std::uint16_t Mask = 0;
    std::vector<Grab> Grabs;
  };

  void ReadModifierMapping();
  // Grabs what Registration names; false (and nothing grabbed) when the server refuses any.
  bool GrabAll(Registration& Entry);
  void ReleaseAll(Registration& Entry);
  std::vector<xcb_keycode_t> KeyCodesOf(std::uint32_t Keysym);
  std::uint16_t LockMasks() const;

  xcb_connection_t* connection_;
  xcb_window_t root_;
  xcb_key_symbols_t* keysyms_;
  std::uint16_t altMask_ = XCB_MOD_MASK_1;
  std::uint16_t numLockMask_ = 0;
  std::uint16_t scrollLockMask_ = 0;
  // The event code of XKB's events on this connection, 0 without XKB.
  std::uint8_t xkbEvent_ = 0;
  std::map<int, Registration> registrations_;
  Handler handler_;
};

}  // namespace snapdeck
