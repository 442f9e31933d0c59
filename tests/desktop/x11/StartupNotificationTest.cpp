// The "remove" message of the startup-notification protocol: the ID's quoting and the 20-byte
// pieces that carry the message with its NUL.

#include <gtest/gtest.h>

#include <string>

#include "desktop/x11/StartupNotification.h"

namespace snapdeck {
namespace {

TEST(StartupNotification, TheIdIsQuotedWhereItMustBe) {
  const struct {
    const char* id;
    const char* message;
  } cases[] = {
      {"launcher-123-host-snapdeck-0_TIME42", "remove: ID=launcher-123-host-snapdeck-0_TIME42"},
      {"with space", "remove: ID=\"with space\""},
      {"a\"b\\c", "remove: ID=\"a\\\"b\\\\c\""},
  };
  for (const auto& c : cases) EXPECT_EQ(StartupRemoveMessage(c.id), c.message) << c.id;
}

TEST(StartupNotification, PiecesCarryTheMessageAndItsNul) {
  for (const std::size_t length : {0u, 1u, 19u, 20u, 21u, 40u, 57u}) {
    std::string message;
    for (std::size_t i = 0; i < length; ++i) message += static_cast<char>('a' + i % 26);
    const auto pieces = StartupMessagePieces(message);
    ASSERT_EQ(pieces.size(), length / 20 + 1) << length;
    std::string joined;
    for (const auto& piece : pieces) joined.append(piece.begin(), piece.end());
    EXPECT_EQ(joined.substr(0, length), message);
    EXPECT_EQ(joined.find_first_not_of('\0', length), std::string::npos) << "NULs after it";
  }
}

}  // namespace
}  // namespace snapdeck
