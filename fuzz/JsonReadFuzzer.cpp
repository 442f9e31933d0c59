// Fuzz target of the JSON reader that reads sway's IPC replies. Any input is either read or
// refused; what is read, written back in the canonical form, must be read again and give the
// same text, so that an escape, a number or a member lost or changed on the way aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Json.h"
#include "tests/support/JsonText.h"

namespace {

[[noreturn]] void Fail(const char* What, const std::string& Text) {
  std::fprintf(stderr, "json_read: %s: %s\n", What, Text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace snapdeck;
  const std::string_view input(reinterpret_cast<const char*>(Data), Size);
  const auto value = TJsonValue::Parse(input);
  if (!value) return 0;
  const std::string text = test::JsonText(*value);
  const auto again = TJsonValue::Parse(text);
  if (!again) Fail("the canonical text of a value is refused", text);
  if (test::JsonText(*again) != text) Fail("the canonical text reads as another value", text);
  return 0;
}
