// The portal's GlobalShortcuts client against the stand-in portal (a fake service on a private
// session bus, not a real portal): the combination goes out as the preferred trigger, the
// Activated signal fires the handler with the identifier, a new combination takes a new
// session before the old one closes, and refusals, failures and silence register nothing.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <vector>

#include "desktop/wayland/portal/Portal.h"
#include "desktop/wayland/portal/PortalTexts.h"
#include "platform/Messages.h"
#include "tests/desktop/wayland/portal/StandIn.h"
#include "tests/support/TempDir.h"

namespace snapdeck {
namespace {

using test::PortalStandIn;
using test::ProcessEventsUntil;

constexpr unsigned kKeyA = 65;
constexpr unsigned kKeyG = 71;
constexpr unsigned kKeyZ = 90;

class PortalHotKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = test::StandInUnavailable(); !why.empty()) GTEST_SKIP() << why;
    standIn_ = std::make_unique<PortalStandIn>("screenshot,shortcuts", folder_.Path().string());
    hotKey_ = std::make_unique<PortalHotKey>(StandIn().Bus());
    hotKey_->SetHandler([this](int Id) { fired_.push_back(Id); });
  }

  PortalStandIn& StandIn() { return *standIn_; }
  PortalHotKey& HotKey() { return *hotKey_; }

  // Activates Shortcut (in the newest session unless Session says otherwise), then a known
  // shortcut of the newest session as a marker, and waits for the marker: the signals arrive
  // in order, so whatever the first one fired has been handled by then.
  std::vector<int> FiredBy(const QString& Shortcut, const QString& Session, int MarkerId,
                           const QString& Marker) {
    fired_.clear();
    StandIn().Activate(Session, Shortcut);
    StandIn().Activate({}, Marker);
    EXPECT_TRUE(ProcessEventsUntil([&] { return !fired_.empty() && fired_.back() == MarkerId; }))
        << "the marker never fired";
    fired_.pop_back();
    return fired_;
  }

  test::TTempDir folder_;
  std::unique_ptr<PortalStandIn> standIn_;
  std::unique_ptr<PortalHotKey> hotKey_;
  std::vector<int> fired_;
};

TEST_F(PortalHotKeyTest, CombinationIsThePreferredTriggerAndActivationFiresItsId) {
  struct Case {
    unsigned Modifiers;
    unsigned Key;
    const char* Shortcut;
  };
  for (const Case& c :
       {Case{MOD_CONTROL, kKeyG, "hotkey-3-CTRL+g"}, Case{MOD_ALT, kKeyZ, "hotkey-3-ALT+z"},
        Case{MOD_CONTROL | MOD_ALT, kKeyA, "hotkey-3-CTRL+ALT+a"}}) {
    ASSERT_TRUE(HotKey().RegisterHotKey(3, c.Modifiers, c.Key)) << HotKey().LastError();
    const QString session = StandIn().Sessions().last();
    const QString trigger = QString(c.Shortcut).section('-', 2);
    EXPECT_TRUE(StandIn().Calls().contains(
        QStringLiteral("Bind %1 %2 trigger=%3").arg(session, c.Shortcut, trigger)))
        << StandIn().Calls().join('\n').toStdString();
    fired_.clear();
    StandIn().Activate({}, c.Shortcut);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !fired_.empty(); })) << c.Shortcut;
    EXPECT_EQ(fired_, std::vector<int>{3});
  }
  // Each new combination had a session of its own, and only the newest is left open.
  EXPECT_EQ(StandIn().Sessions().size(), 1);
}

TEST_F(PortalHotKeyTest, NewCombinationBindsBeforeTheOldSessionCloses) {
  ASSERT_TRUE(HotKey().RegisterHotKey(1, MOD_CONTROL, kKeyG));
  const QString oldSession = StandIn().Sessions().last();
  ASSERT_TRUE(HotKey().RegisterHotKey(1, MOD_ALT, kKeyZ));
  const QStringList calls = StandIn().Calls();
  const auto newBind = calls.indexOf(QRegularExpression("^Bind .* hotkey-1-ALT\\+z .*"));
  const auto oldClose = calls.indexOf("Session.Close " + oldSession);
  ASSERT_GE(newBind, 0) << calls.join('\n').toStdString();
  ASSERT_GE(oldClose, 0) << calls.join('\n').toStdString();
  EXPECT_LT(newBind, oldClose);
  // The same combination again asks the desktop nothing.
  ASSERT_TRUE(HotKey().RegisterHotKey(1, MOD_ALT, kKeyZ));
  EXPECT_EQ(StandIn().Calls().size(), calls.size());
}

TEST_F(PortalHotKeyTest, ActivationsOfOtherSessionsAndShortcutsFireNothing) {
  ASSERT_TRUE(HotKey().RegisterHotKey(1, MOD_CONTROL, kKeyG));
  const QString marker = "hotkey-1-CTRL+g";
  EXPECT_TRUE(FiredBy("hotkey-2-CTRL+g", {}, 1, marker).empty());
  EXPECT_TRUE(
      FiredBy(marker, "/org/freedesktop/portal/desktop/session/1_1/other", 1, marker).empty());
}

TEST_F(PortalHotKeyTest, KeyWithoutALetterRegistersWithoutThePortal) {
  EXPECT_TRUE(HotKey().RegisterHotKey(1, MOD_CONTROL, 64));
  EXPECT_TRUE(StandIn().Calls().isEmpty());
  EXPECT_FALSE(HotKey().UnregisterHotKey(1));
}

TEST_F(PortalHotKeyTest, UnregisterClosesTheSessionOnce) {
  ASSERT_TRUE(HotKey().RegisterHotKey(1, MOD_CONTROL, kKeyG));
  const QString session = StandIn().Sessions().last();
  EXPECT_TRUE(HotKey().UnregisterHotKey(1));
  EXPECT_TRUE(StandIn().Calls().contains("Session.Close " + session));
  EXPECT_TRUE(StandIn().Sessions().isEmpty());
  EXPECT_FALSE(HotKey().UnregisterHotKey(1));
}

struct RefusalCase {
  const char* Mode;
  std::string Message;
  friend void PrintTo(const RefusalCase& Case, std::ostream* Out) { *Out << Case.Mode; }
};

class PortalHotKeyRefusalTest : public PortalHotKeyTest,
                                public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PortalHotKeyRefusalTest, RegistersNothingAndSaysWhy) {
  StandIn().SetShortcuts(GetParam().Mode);
  PortalHotKey hotKey(StandIn().Bus(), PortalLimits{std::chrono::milliseconds(1500),
                                                    std::chrono::milliseconds(1500)});
  EXPECT_FALSE(hotKey.RegisterHotKey(1, MOD_CONTROL, kKeyG));
  EXPECT_EQ(hotKey.LastError(), GetParam().Message);
  EXPECT_FALSE(hotKey.UnregisterHotKey(1));
  // The session that did not get the shortcut is not kept open.
  EXPECT_TRUE(StandIn().Sessions().isEmpty()) << StandIn().Sessions().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PortalHotKeyRefusalTest,
    ::testing::Values(RefusalCase{"create-refuse", portal_texts::ShortcutsRefused},
                      RefusalCase{"refuse", portal_texts::ShortcutsRefused},
                      RefusalCase{"fail", FormatText(portal_texts::ShortcutsFailed, {"2"})},
                      RefusalCase{"bind-none",
                                  FormatText(portal_texts::ShortcutNotBound, {"CTRL+g"})},
                      RefusalCase{"silent", FormatText(portal_texts::NoAnswer, {"shortcut", "2"})}),
    [](const auto& Info) {
      std::string name = Info.param.Mode;
      std::erase(name, '-');
      return name;
    });

TEST_F(PortalHotKeyTest, FailedChangeLeavesTheOldCombinationSilent) {
  ASSERT_TRUE(HotKey().RegisterHotKey(1, MOD_CONTROL, kKeyG));
  ASSERT_TRUE(HotKey().RegisterHotKey(2, MOD_ALT, kKeyA));
  const QString session = StandIn().Sessions().last();
  StandIn().SetShortcuts("refuse");
  EXPECT_FALSE(HotKey().RegisterHotKey(1, MOD_ALT, kKeyZ));
  // The session of both stays, since no new one took its place, but Id 1 holds nothing now:
  // its old shortcut fires nothing, while Id 2's still does.
  ASSERT_EQ(StandIn().Sessions(), QStringList{session});
  EXPECT_TRUE(FiredBy("hotkey-1-CTRL+g", session, 2, "hotkey-2-ALT+a").empty());
  EXPECT_FALSE(HotKey().UnregisterHotKey(1));
}

TEST_F(PortalHotKeyTest, SessionThePortalClosedIsBoundAnew) {
  ASSERT_TRUE(HotKey().RegisterHotKey(1, MOD_CONTROL, kKeyG));
  const QString closed = StandIn().Sessions().last();
  StandIn().CloseNewestSession();
  // Until the Closed signal has been handled the registration stands as it is; after, the
  // same combination takes a new session.
  const auto sessionsCreated = [&] { return StandIn().Calls().count("CreateSession"); };
  ASSERT_TRUE(ProcessEventsUntil(
      [&] { return HotKey().RegisterHotKey(1, MOD_CONTROL, kKeyG) && sessionsCreated() == 2; }));
  // The new session's shortcut is the marker; the closed one's fires nothing.
  EXPECT_TRUE(FiredBy("hotkey-1-CTRL+g", closed, 1, "hotkey-1-CTRL+g").empty());
}

}  // namespace
}  // namespace snapdeck
