// The hot key on a real X server, pressed through xdotool: Ctrl+G with and without the lock
// modifiers, Alt with a letter, a combination that another client holds, release of every
// grab, the key code that names no key, and a change of the keyboard mapping.

#include <gtest/gtest.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <vector>

#include "desktop/x11/Xcb.h"
#include "desktop/x11/XcbHotKey.h"
#include "tests/desktop/x11/XcbTestSupport.h"

namespace snapdeck::test {
namespace {

constexpr unsigned kG = 'G';

class XcbHotKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SNAPDECK_REQUIRE_XVFB();
    server_ = std::make_unique<XServer>(
        XServerOptions{.Width = 320, .Height = 200, .WindowManager = false});
    connection_ = std::make_unique<Connection>();
    hotKey_ = std::make_unique<XcbHotKey>(connection_->get(), connection_->Root());
    hotKey_->SetHandler([this](int id) { fired_.push_back(id); });
  }

  // Presses Keys with xdotool and hands the events that follow to the hot key. Returns the
  // identifiers that fired; Unclaimed counts the key events the hot key did not take. F12,
  // grabbed by the test itself, is pressed last: once its release is here, so is every event
  // of Keys.
  std::vector<int> Press(const std::string& keys, int* unclaimed = nullptr) {
    if (sentinel_ == 0) GrabSentinel();
    fired_.clear();
    server_->Run({"xdotool", "key", keys, "F12"});
    int left = 0;
    bool done = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      PumpEvents(*connection_, 20, [&](const xcb_generic_event_t* event) {
        const int type = event->response_type & 0x7F;
        const bool key = type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE;
        if (done) return;
        if (key && reinterpret_cast<const xcb_key_press_event_t*>(event)->detail == sentinel_) {
          done = type == XCB_KEY_RELEASE;
          return;
        }
        if (!hotKey_->HandleEvent(event) && key) ++left;
      });
    }
    EXPECT_TRUE(done) << "the events of " << keys << " did not arrive";
    if (unclaimed != nullptr) *unclaimed = left;
    return fired_;
  }

  void GrabSentinel() {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(*connection_);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0xffc9);  // F12
    ASSERT_NE(codes, nullptr);
    sentinel_ = codes[0];
    std::free(codes);
    xcb_key_symbols_free(symbols);
    xcb_grab_key(*connection_, 0, connection_->Root(), XCB_MOD_MASK_ANY, sentinel_,
                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    std::free(xcb_get_input_focus_reply(*connection_, xcb_get_input_focus(*connection_), nullptr));
  }

  // Whether a fresh client can grab Ctrl+Key with every combination of the lock modifiers,
  // i.e. whether no grab of ours is left on it.
  bool FreeForOthers(unsigned key = kG) {
    Connection other;
    XcbHotKey probe(other.get(), other.Root());
    return probe.RegisterHotKey(7, MOD_CONTROL, key);
  }

  std::unique_ptr<XServer> server_;
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<XcbHotKey> hotKey_;
  std::vector<int> fired_;
  xcb_keycode_t sentinel_ = 0;
};

TEST_F(XcbHotKeyTest, CtrlGFiresOnceWhateverLockIsOn) {
  ASSERT_TRUE(hotKey_->RegisterHotKey(1, MOD_CONTROL, kG));
  int unclaimed = -1;
  EXPECT_EQ(Press("ctrl+g", &unclaimed), std::vector<int>{1});
  // The releases that come while the grab is active (the letter's, the modifier's) are taken
  // too.
  EXPECT_EQ(unclaimed, 0);
  // Plain G and Alt+G are not the hot key.
  EXPECT_TRUE(Press("g").empty());
  EXPECT_TRUE(Press("alt+g").empty());

  for (const char* lock : {"Num_Lock", "Caps_Lock"}) {
    SCOPED_TRACE(lock);
    server_->Run({"xdotool", "key", lock});
    EXPECT_EQ(Press("ctrl+g"), std::vector<int>{1});
    server_->Run({"xdotool", "key", lock});
  }
  server_->Run({"xdotool", "key", "Num_Lock", "Caps_Lock"});
  EXPECT_EQ(Press("ctrl+g"), std::vector<int>{1});
}

TEST_F(XcbHotKeyTest, AltWithALetterAndReassignment) {
  ASSERT_TRUE(hotKey_->RegisterHotKey(1, MOD_ALT, 'Q'));
  EXPECT_EQ(Press("alt+q"), std::vector<int>{1});
  EXPECT_TRUE(Press("ctrl+q").empty());
  // Registering the identifier again replaces the combination.
  ASSERT_TRUE(hotKey_->RegisterHotKey(1, MOD_CONTROL, 'K'));
  EXPECT_TRUE(Press("alt+q").empty());
  EXPECT_EQ(Press("ctrl+k"), std::vector<int>{1});
  EXPECT_TRUE(FreeForOthers('Q'));
}

TEST_F(XcbHotKeyTest, CombinationHeldElsewhereIsRefusedAndLeavesNoGrab) {
  // Another client holds Ctrl+G, but only without lock modifiers: our grabs with a lock
  // succeed, the plain one is refused.
  auto other = std::make_unique<Connection>();
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(*other);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 'g');
  ASSERT_NE(codes, nullptr);
  const xcb_keycode_t g = codes[0];
  std::free(codes);
  xcb_key_symbols_free(symbols);
  ASSERT_EQ(xcb::Check(*other, xcb_grab_key_checked(*other, 0, other->Root(), XCB_MOD_MASK_CONTROL,
                                                    g, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
            0);

  EXPECT_FALSE(hotKey_->RegisterHotKey(1, MOD_CONTROL, kG));
  EXPECT_FALSE(hotKey_->UnregisterHotKey(1));
  server_->Run({"xdotool", "key", "Caps_Lock"});
  EXPECT_TRUE(Press("ctrl+g").empty());
  server_->Run({"xdotool", "key", "Caps_Lock"});

  // Once the other client is gone, every variant can be had by a third: none of ours is left.
  other.reset();
  EXPECT_TRUE(FreeForOthers());
}

TEST_F(XcbHotKeyTest, UnregisterAndDestructionReleaseEveryGrab) {
  ASSERT_TRUE(hotKey_->RegisterHotKey(1, MOD_CONTROL, kG));
  EXPECT_FALSE(FreeForOthers());
  EXPECT_TRUE(hotKey_->UnregisterHotKey(1));
  EXPECT_TRUE(FreeForOthers());
  EXPECT_TRUE(Press("ctrl+g").empty());

  ASSERT_TRUE(hotKey_->RegisterHotKey(1, MOD_CONTROL, kG));
  hotKey_.reset();
  EXPECT_TRUE(FreeForOthers());
}

TEST_F(XcbHotKeyTest, KeyCode64NamesNoKey) {
  EXPECT_TRUE(hotKey_->RegisterHotKey(1, MOD_ALT, 64));
  EXPECT_TRUE(Press("alt+at").empty());
  EXPECT_TRUE(hotKey_->UnregisterHotKey(1));
}

// Another client moves the letter g to a free key code (as a new keymap would) and waits
// until the server has done it. Hands the two MappingNotify events that follow to Handle.
void MoveLetterG(xcb_connection_t* ours,
                 const std::function<void(const xcb_generic_event_t*)>& handle) {
  Connection other;
  const xcb_setup_t* setup = xcb_get_setup(other);
  const int codes = setup->max_keycode - setup->min_keycode + 1;
  const auto mapping = xcb_get_keyboard_mapping_reply(
      other, xcb_get_keyboard_mapping(other, setup->min_keycode, std::uint8_t(codes)), nullptr);
  ASSERT_NE(mapping, nullptr);
  const int perCode = mapping->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
  int oldCode = -1, freeCode = -1;
  for (int i = 0; i < codes; ++i) {
    bool empty = true;
    for (int j = 0; j < perCode; ++j) {
      if (syms[i * perCode + j] == 'g') oldCode = i;
      if (syms[i * perCode + j] != 0) empty = false;
    }
    if (empty && freeCode < 0 && i > 8) freeCode = i;
  }
  std::free(mapping);
  ASSERT_GE(oldCode, 0);
  ASSERT_GE(freeCode, 0);
  std::vector<xcb_keysym_t> moved(std::size_t(perCode), 0);
  moved[0] = 'g';
  moved[1] = 'G';
  const std::vector<xcb_keysym_t> cleared(std::size_t(perCode), 0);
  xcb_change_keyboard_mapping(other, 1, xcb_keycode_t(setup->min_keycode + freeCode),
                              std::uint8_t(perCode), moved.data());
  xcb_change_keyboard_mapping(other, 1, xcb_keycode_t(setup->min_keycode + oldCode),
                              std::uint8_t(perCode), cleared.data());
  std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
  int notified = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (notified < 2 && std::chrono::steady_clock::now() < deadline) {
    PumpEvents(ours, 20, [&](const xcb_generic_event_t* e) {
      if ((e->response_type & 0x7F) != XCB_MAPPING_NOTIFY) return;
      ++notified;
      handle(e);
    });
  }
  ASSERT_EQ(notified, 2);
}

TEST_F(XcbHotKeyTest, GrabsAgainOnMappingNotify) {
  ASSERT_TRUE(hotKey_->RegisterHotKey(1, MOD_CONTROL, kG));
  // The notifications go on to the program too.
  MoveLetterG(*connection_,
              [&](const xcb_generic_event_t* e) { EXPECT_FALSE(hotKey_->HandleEvent(e)); });
  EXPECT_EQ(Press("ctrl+g"), std::vector<int>{1});
}

TEST_F(XcbHotKeyTest, GrabsAgainOnXkbMapNotify) {
  // A client of XKB gets XkbMapNotify instead of MappingNotify: the hot key sees only that.
  const auto xkb = xcb::Get(connection_->get(), xcb_query_extension_reply,
                            xcb_query_extension(*connection_, 9, "XKEYBOARD"));
  ASSERT_TRUE(xkb && xkb->present);
  ASSERT_TRUE(hotKey_->RegisterHotKey(1, MOD_CONTROL, kG));
  MoveLetterG(*connection_, [](const xcb_generic_event_t*) {});
  EXPECT_TRUE(Press("ctrl+g").empty());

  xcb_generic_event_t mapNotify{};
  mapNotify.response_type = xkb->first_event;
  reinterpret_cast<std::uint8_t*>(&mapNotify)[1] = 1;  // xkbType XkbMapNotify
  EXPECT_FALSE(hotKey_->HandleEvent(&mapNotify));
  EXPECT_EQ(Press("ctrl+g"), std::vector<int>{1});
}

}  // namespace
}  // namespace snapdeck::test
