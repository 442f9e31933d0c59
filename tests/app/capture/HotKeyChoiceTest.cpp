// Choosing the capture hot key with the two lists, against the back end's fake hot key.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/capture/HotKeyChoice.h"
#include "desktop/fakes/FakeHotKey.h"

namespace snapdeck {
namespace {

using Calls = std::vector<std::string>;

class HotKeyChoiceTest : public ::testing::Test {
 protected:
  FakeHotKey hotKey;
  std::vector<std::string> messages;
  HotKeyChoice choice{hotKey, [this](std::string_view t) { messages.emplace_back(t); }};

  // The fake's calls without their results.
  Calls TakeCalls() {
    Calls calls;
    for (const auto& call : hotKey.Calls) calls.push_back(call.substr(0, call.find(" ->")));
    hotKey.Calls.clear();
    return calls;
  }
};

TEST_F(HotKeyChoiceTest, DefaultIsCtrlG) {
  choice.RegisterDefault();
  EXPECT_EQ(TakeCalls(), (Calls{"RegisterHotKey 1 2 71"}));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(choice.CaptureHotKeyRegistered());
}

TEST_F(HotKeyChoiceTest, RefusedDefaultSaysSo) {
  hotKey.HeldElsewhere.insert({MOD_CONTROL, 71});
  choice.RegisterDefault();
  EXPECT_EQ(messages, (std::vector<std::string>{"Unable to assign Ctrl-G as hotkey."}));
  EXPECT_FALSE(choice.CaptureHotKeyRegistered());
}

TEST_F(HotKeyChoiceTest, EveryChangeRemovesThenRegistersWhatTheListsSelect) {
  struct Step {
    int modifier;
    int letter;
    Calls calls;
    bool usable;
    std::string name;
  };
  // Letter "B" while no modifier is selected yet, then "CRTL", then "ALT" with no letter
  // selected (key code 64), then the same combination twice.
  const Step steps[] = {
      {-1, 1, {"UnregisterHotKey 1"}, false, ""},
      {1, 1, {"UnregisterHotKey 1", "RegisterHotKey 1 2 66"}, true, "Ctrl+B"},
      {0, -1, {"UnregisterHotKey 1", "RegisterHotKey 1 1 64"}, false, ""},
      {1, 6, {"UnregisterHotKey 1", "RegisterHotKey 1 2 71"}, true, "Ctrl+G"},
      {1, 6, {"UnregisterHotKey 1", "RegisterHotKey 1 2 71"}, true, "Ctrl+G"},
      {0, 25, {"UnregisterHotKey 1", "RegisterHotKey 1 1 90"}, true, "Alt+Z"},
  };
  choice.RegisterDefault();
  TakeCalls();
  for (const auto& step : steps) {
    choice.ReassignHotKey(step.modifier, step.letter);
    EXPECT_EQ(TakeCalls(), step.calls);
    EXPECT_EQ(choice.CaptureHotKeyRegistered(), step.usable);
    EXPECT_EQ(choice.CaptureHotKeyName(), step.name);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(HotKeyChoiceTest, RefusedCombinationsNameModifierAndCharacterAndLeaveNoKey) {
  choice.RegisterDefault();
  hotKey.HeldElsewhere = {{MOD_CONTROL, 75}, {MOD_ALT, 81}, {MOD_ALT, 64}, {MOD_CONTROL, 64}};
  choice.ReassignHotKey(1, 10);
  EXPECT_TRUE(hotKey.Registered.empty());
  choice.ReassignHotKey(0, 16);
  choice.ReassignHotKey(0, -1);
  choice.ReassignHotKey(1, -1);
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "Unable to assign Ctrl-K as hotkey.", "Unable to assign Alt-Q as hotkey.",
                "Unable to assign Alt-@ as hotkey.", "Unable to assign Ctrl-@ as hotkey."}));
  EXPECT_FALSE(choice.CaptureHotKeyRegistered());
  EXPECT_TRUE(hotKey.Registered.empty());
}

TEST_F(HotKeyChoiceTest, RemovingTwiceIsSilent) {
  choice.RegisterDefault();
  choice.Remove();
  choice.Remove();
  EXPECT_EQ(TakeCalls(),
            (Calls{"RegisterHotKey 1 2 71", "UnregisterHotKey 1", "UnregisterHotKey 1"}));
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(choice.CaptureHotKeyRegistered());
}

}  // namespace
}  // namespace snapdeck
