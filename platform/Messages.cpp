// The formatter of the fixed message texts, and the escaping of what they are filled with.

#include "platform/Messages.h"

namespace snapdeck {

std::string FormatText(std::string_view Pattern, std::initializer_list<std::string_view> Args) {
  std::string out;
  auto next = Args.begin();
  for (std::size_t i = 0; i < Pattern.size(); ++i) {
    const char c = Pattern[i];
    if (c == '%' && i + 1 < Pattern.size()) {
      const char k = Pattern[i + 1];
      if (k == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (k == 's' || k == 'd') {
        if (next != Args.end()) out += *next++;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string EscapeControls(std::string_view Text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(Text.size());
  for (const char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace snapdeck
