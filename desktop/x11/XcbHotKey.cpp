// Key grabs on the root window for the capture hot key.

#include "desktop/x11/XcbHotKey.h"

#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <string_view>

#include "desktop/x11/X11Geometry.h"
#include "desktop/x11/Xcb.h"

namespace snapdeck {

namespace {

// Keysyms of the modifier keys whose mask the modifier mapping tells.
constexpr xcb_keysym_t kAltL = 0xffe9;
constexpr xcb_keysym_t kAltR = 0xffea;
constexpr xcb_keysym_t kNumLock = 0xff7f;
constexpr xcb_keysym_t kScrollLock = 0xff14;
// Keysyms of a keycode looked at: two groups of two levels, and a few more some maps have.
constexpr int kKeysymColumns = 8;
// XKB event kinds that announce a new keyboard mapping.
constexpr std::uint8_t kXkbNewKeyboardNotify = 0;
constexpr std::uint8_t kXkbMapNotify = 1;
// The core modifier bits of an event's state; the higher bits are pointer buttons.
constexpr std::uint16_t kModifierBits = 0xFF;

}  // namespace

XcbHotKey::XcbHotKey(xcb_connection_t* Connection, xcb_window_t Root)
    : connection_(Connection), root_(Root), keysyms_(xcb_key_symbols_alloc(Connection)) {
  constexpr std::string_view kXkb = "XKEYBOARD";
  const auto xkb =
      xcb::Get(Connection, xcb_query_extension_reply,
               xcb_query_extension(Connection, std::uint16_t(kXkb.size()), kXkb.data()));
  if (xkb && xkb->present) xkbEvent_ = xkb->first_event;
  ReadModifierMapping();
}

XcbHotKey::~XcbHotKey() {
  for (auto& [id, registration] : registrations_) ReleaseAll(registration);
  xcb_flush(connection_);
  if (keysyms_ != nullptr) xcb_key_symbols_free(keysyms_);
}

void XcbHotKey::ReadModifierMapping() {
  altMask_ = XCB_MOD_MASK_1;
  numLockMask_ = 0;
  scrollLockMask_ = 0;
  const auto mapping =
      xcb::Get(connection_, xcb_get_modifier_mapping_reply, xcb_get_modifier_mapping(connection_));
  if (!mapping || keysyms_ == nullptr) return;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
  const int perModifier = mapping->keycodes_per_modifier;
  bool altFound = false;
  // Modifiers 0 to 2 are Shift, Lock and Control; Mod1 to Mod5 follow.
  for (int modifier = 3; modifier < 8; ++modifier) {
    const auto mask = std::uint16_t(1u << modifier);
    for (int k = 0; k < perModifier; ++k) {
      const xcb_keycode_t code = codes[modifier * perModifier + k];
      if (code == 0) continue;
      for (int column = 0; column < kKeysymColumns; ++column) {
        const xcb_keysym_t sym = xcb_key_symbols_get_keysym(keysyms_, code, column);
        if ((sym == kAltL || sym == kAltR) && !altFound) {
          altMask_ = mask;
          altFound = true;
        } else if (sym == kNumLock) {
          numLockMask_ = mask;
        } else if (sym == kScrollLock) {
          scrollLockMask_ = mask;
        }
      }
    }
  }
}

std::uint16_t XcbHotKey::LockMasks() const {
  return std::uint16_t(XCB_MOD_MASK_LOCK | numLockMask_ | scrollLockMask_);
}

std::vector<xcb_keycode_t> XcbHotKey::KeyCodesOf(std::uint32_t Keysym) {
  std::vector<xcb_keycode_t> codes;
  if (keysyms_ == nullptr) return codes;
  // The lower-case letter and its capital, in every group of the map.
  for (const std::uint32_t sym : {Keysym, Keysym - 0x20u}) {
    xcb::Reply<xcb_keycode_t> found(xcb_key_symbols_get_keycode(keysyms_, sym));
    for (const xcb_keycode_t* code = found.get(); code != nullptr && *code != XCB_NO_SYMBOL; ++code)
      if (std::find(codes.begin(), codes.end(), *code) == codes.end()) codes.push_back(*code);
  }
  return codes;
}

bool XcbHotKey::GrabAll(Registration& Entry) {
  Entry.Grabs.clear();
  Entry.Mask = 0;
  if ((Entry.Modifiers & MOD_CONTROL) != 0) Entry.Mask |= XCB_MOD_MASK_CONTROL;
  if ((Entry.Modifiers & MOD_ALT) != 0) Entry.Mask |= altMask_;
  const std::uint32_t keysym = x11::LetterKeysym(Entry.Key);
  if (keysym == 0) return true;

  std::vector<std::pair<Grab, xcb_void_cookie_t>> requests;
  for (const xcb_keycode_t code : KeyCodesOf(keysym)) {
    for (const std::uint16_t modifiers :
         x11::LockVariants(Entry.Mask, XCB_MOD_MASK_LOCK, numLockMask_, scrollLockMask_)) {
      requests.push_back({{code, modifiers},
                          xcb_grab_key_checked(connection_, 0, root_, modifiers, code,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
    }
  }
  bool refused = false;
  for (const auto& [grab, cookie] : requests) {
    if (xcb::Check(connection_, cookie) == 0) {
      Entry.Grabs.push_back(grab);
    } else {
      refused = true;
    }
  }
  if (refused) ReleaseAll(Entry);
  return !refused;
}

void XcbHotKey::ReleaseAll(Registration& Entry) {
  for (const Grab& grab : Entry.Grabs) xcb_ungrab_key(connection_, grab.Key, root_, grab.Modifiers);
  Entry.Grabs.clear();
  xcb_flush(connection_);
}

bool XcbHotKey::RegisterHotKey(int Id, unsigned Modifiers, unsigned Key) {
  UnregisterHotKey(Id);
  Registration registration{Modifiers, Key, 0, {}};
  if (!GrabAll(registration)) return false;
  registrations_[Id] = std::move(registration);
  return true;
}

bool XcbHotKey::UnregisterHotKey(int Id) {
  const auto found = registrations_.find(Id);
  if (found == registrations_.end()) return false;
  ReleaseAll(found->second);
  registrations_.erase(found);
  return true;
}

void XcbHotKey::KeyboardMappingChanged() {
  // The key symbols are read again from the server at the first look-up.
  if (keysyms_ != nullptr) xcb_key_symbols_free(keysyms_);
  keysyms_ = xcb_key_symbols_alloc(connection_);
  ReadModifierMapping();
  // The new grabs are taken before the old ones go, and a grab in both is never let go: the
  // server also sends this notification when typing moves to another keyboard device, often
  // between the modifier and the letter of the hot key, and a letter pressed while its grab
  // was released would reach the focused window instead. Grabbing a combination this client
  // holds already just renews it. A combination that another client took meanwhile stays
  // registered without grabs; the next mapping change or registration tries again.
  for (auto& [id, registration] : registrations_) {
    const std::vector<Grab> before = std::move(registration.Grabs);
    GrabAll(registration);
    for (const Grab& grab : before) {
      if (std::find(registration.Grabs.begin(), registration.Grabs.end(), grab) ==
          registration.Grabs.end())
        xcb_ungrab_key(connection_, grab.Key, root_, grab.Modifiers);
    }
  }
  xcb_flush(connection_);
}

bool XcbHotKey::HandleEvent(const xcb_generic_event_t* Event) {
  if (Event == nullptr) return false;
  const int type = Event->response_type & 0x7F;
  if (xkbEvent_ != 0 && type == xkbEvent_) {
    // A client that uses XKB (as Qt does) learns of a new keymap through XKB's own events and
    // may get no MappingNotify: XkbNewKeyboardNotify (0) and XkbMapNotify (1), in the byte
    // after the event code.
    const std::uint8_t xkbType = reinterpret_cast<const std::uint8_t*>(Event)[1];
    if (xkbType == kXkbNewKeyboardNotify || xkbType == kXkbMapNotify) KeyboardMappingChanged();
    return false;
  }
  switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
      // Key events of the program's own windows are theirs. The root window gets key events
      // only from our grabs: the press that starts one and every key event until the grabbed
      // key is released (its release, a modifier's release). All of them are taken.
      const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(Event);
      if (key->event != root_) return false;
      if ((Event->response_type & 0x7F) == XCB_KEY_RELEASE) return true;
      const auto state = std::uint16_t(key->state & kModifierBits & ~LockMasks());
      for (const auto& [id, registration] : registrations_) {
        const bool ours = std::any_of(registration.Grabs.begin(), registration.Grabs.end(),
                                      [&](const Grab& g) { return g.Key == key->detail; });
        if (!ours || state != registration.Mask) continue;
        const int fired = id;
        if (handler_) handler_(fired);
        return true;
      }
      return true;
    }
    case XCB_MAPPING_NOTIFY: {
      const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(Event);
      if (mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER)
        KeyboardMappingChanged();
      return false;
    }
    default:
      return false;
  }
}

}  // namespace snapdeck
