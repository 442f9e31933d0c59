// The clipboard holder's data control against a stand-in compositor (DataControlStandIn.cpp)
// that offers one or both managers: the newer protocol where there are both, every format's
// bytes as given to a paste that comes once the selection is held, the hold ended by the
// compositor's cancel and the source destroyed after it; no manager at all is said as such. Real
// compositors here (sway 1.7) offer only the wlroots manager, which the program's clipboard test
// covers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "desktop/wayland/DataControlSelection.h"
#include "tests/harness/Process.h"
#include "tests/support/TempDir.h"

namespace snapdeck {
namespace {

using namespace snapdeck::test;

std::string SizeAndHash(const std::vector<std::uint8_t>& Bytes) {
  std::uint64_t hash = 14695981039346656037u;
  for (const std::uint8_t byte : Bytes) hash = (hash ^ byte) * 1099511628211u;
  char text[64];
  std::snprintf(text, sizeof text, " %zu %016" PRIx64, Bytes.size(), hash);
  return text;
}

// The stand-in on a runtime folder of its own, which WAYLAND_DISPLAY names for the test.
class DataControlStandIn {
 public:
  explicit DataControlStandIn(const std::string& Offer) {
    log_ = ::open(folder_.Path().c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    pid_ = Spawn({SNAPDECK_DATA_CONTROL_STANDIN, Offer}, log_, -1, log_,
                 {"XDG_RUNTIME_DIR=" + folder_.Path().string()});
    environment_.Set("XDG_RUNTIME_DIR", folder_.Path().c_str());
    environment_.Set("WAYLAND_DISPLAY", "wayland-data-control");
  }
  ~DataControlStandIn() {
    Terminate(pid_);
    ::close(log_);
  }
  DataControlStandIn(const DataControlStandIn&) = delete;
  void Paste() const { ::kill(pid_, SIGUSR1); }
  DataControlStandIn& operator=(const DataControlStandIn&) = delete;

  // Waits until the stand-in has written Line, at most 60 s; what it wrote so far.
  std::string WaitForLine(const std::string& Line) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string text = ReadFromStart(log_);
    while (("\n" + text).find("\n" + Line + "\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      text = ReadFromStart(log_);
    }
    return text;
  }

 private:
  TTempDir folder_;
  EnvironmentOverride environment_;
  int log_ = -1;
  pid_t pid_ = -1;
};

struct HoldCase {
  const char* Offer;
  const char* Protocol;  // the one used; nullptr: none offered
  friend void PrintTo(const HoldCase& Case, std::ostream* Out) { *Out << '"' << Case.Offer << '"'; }
};

class DataControlHoldTest : public ::testing::TestWithParam<HoldCase> {};

TEST_P(DataControlHoldTest, ServesEveryFormatUntilCancelled) {
  const HoldCase& c = GetParam();
  DataControlStandIn standIn(c.Offer);
  ASSERT_NE(standIn.WaitForLine("ready").find("ready"), std::string::npos);

  // A PNG-sized format of several pipe buffers, a short one and an empty one.
  std::vector<std::uint8_t> big(300'000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i * 7 + i / 251);
  const std::vector<std::uint8_t> small = {'s', 'n', 'a', 'p'};
  const std::vector<std::uint8_t> empty;
  const std::vector<TSelectionData> formats = {
      {"image/png", big}, {"text/plain", small}, {"text/uri-list", empty}};
  int taken = 0;
  // Once the selection is held, another client pastes it.
  const TSelectionHold held = HoldSelection(formats, [&] {
    ++taken;
    standIn.Paste();
  });

  if (c.Protocol == nullptr) {
    EXPECT_EQ(held, shNoProtocol);
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(standIn.WaitForLine("ready"), "ready\n");
    return;
  }
  EXPECT_EQ(held, shServed);
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(standIn.WaitForLine("destroyed"),
            "ready\n" + std::string("selection ") + c.Protocol +
                " image/png text/plain text/uri-list\n" + "image/png" + SizeAndHash(big) + "\n" +
                "text/plain" + SizeAndHash(small) + "\n" + "text/uri-list" + SizeAndHash(empty) +
                "\ncancelled\ndestroyed\n");
}

INSTANTIATE_TEST_SUITE_P(Offers, DataControlHoldTest,
                         ::testing::Values(HoldCase{"ext,wlr", "ext"}, HoldCase{"ext", "ext"},
                                           HoldCase{"wlr", "wlr"}, HoldCase{"", nullptr}),
                         [](const auto& Info) {
                           const std::string offer = Info.param.Offer;
                           return offer == "ext,wlr" ? std::string("Both")
                                  : offer.empty()    ? std::string("None")
                                                     : offer;
                         });

}  // namespace
}  // namespace snapdeck
