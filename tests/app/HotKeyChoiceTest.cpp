// Choosing the capture hot key with the two lists.

#include "app/HotKeyChoice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace snapdeck {
namespace {

class FakeRegistrar : public IHotKeyRegistrar {
 public:
  std::vector<std::string> calls;
  std::set<std::pair<unsigned, unsigned>> heldElsewhere;

  bool RegisterHotKey(unsigned modifiers, unsigned keyCode) override {
    calls.push_back("register " + std::to_string(modifiers) + " " + std::to_string(keyCode));
    return !heldElsewhere.contains({modifiers, keyCode});
  }
  void UnregisterHotKey() override { calls.push_back("unregister"); }
};

using Calls = std::vector<std::string>;

class HotKeyChoiceTest : public ::testing::Test {
 protected:
  FakeRegistrar registrar;
  std::vector<std::string> messages;
  HotKeyChoice choice{registrar, [this](std::string_view t) { messages.emplace_back(t); }};
};

TEST_F(HotKeyChoiceTest, DefaultIsCtrlG) {
  choice.RegisterDefault();
  EXPECT_EQ(registrar.calls, (Calls{"register 2 71"}));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(choice.CaptureHotKeyRegistered());
}

TEST_F(HotKeyChoiceTest, RefusedDefaultSaysSo) {
  registrar.heldElsewhere.insert({MOD_CONTROL, 71});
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
  };
  // Letter "B" while no modifier is selected yet, then "CRTL", then "ALT" with no letter
  // selected (key code 64), then the same combination twice.
  const Step steps[] = {
      {-1, 1, {"unregister"}, false},
      {1, 1, {"unregister", "register 2 66"}, true},
      {0, -1, {"unregister", "register 1 64"}, false},
      {1, 6, {"unregister", "register 2 71"}, true},
      {1, 6, {"unregister", "register 2 71"}, true},
      {0, 25, {"unregister", "register 1 90"}, true},
  };
  for (const auto& step : steps) {
    registrar.calls.clear();
    choice.ReassignHotKey(step.modifier, step.letter);
    EXPECT_EQ(registrar.calls, step.calls);
    EXPECT_EQ(choice.CaptureHotKeyRegistered(), step.usable);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(HotKeyChoiceTest, RefusedCombinationsNameModifierAndCharacter) {
  registrar.heldElsewhere = {{MOD_CONTROL, 75}, {MOD_ALT, 81}, {MOD_ALT, 64}, {MOD_CONTROL, 64}};
  choice.ReassignHotKey(1, 10);
  choice.ReassignHotKey(0, 16);
  choice.ReassignHotKey(0, -1);
  choice.ReassignHotKey(1, -1);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Unable to assign Ctrl-K as hotkey.", "Unable to assign Alt-Q as hotkey.",
                          "Unable to assign Alt-@ as hotkey.", "Unable to assign Ctrl-@ as hotkey."}));
  EXPECT_FALSE(choice.CaptureHotKeyRegistered());
}

TEST_F(HotKeyChoiceTest, RemovingTwiceIsSilent) {
  choice.RegisterDefault();
  choice.Remove();
  choice.Remove();
  EXPECT_EQ(registrar.calls, (Calls{"register 2 71", "unregister", "unregister"}));
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(choice.CaptureHotKeyRegistered());
}

}  // namespace
}  // namespace snapdeck
