#pragma once
// A JSON value written back as text in one canonical form: no white space, members in their
// order, integers as written, other numbers with 17 significant digits and a fraction or an
// exponent, strings with only the quote, the backslash and control characters escaped. A value
// read from that text writes the same text again, which the reader's tests and its fuzz target
// check.

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace snapdeck::test {

inline void AppendJsonString(std::string& Out, std::string_view Text) {
  Out += '"';
  for (const char c : Text) {
    if (c == '"' || c == '\\') {
      Out += '\\';
      Out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      Out += escape;
    } else {
      Out += c;
    }
  }
  Out += '"';
}

inline void AppendJsonText(std::string& Out, const TJsonValue& Value) {
  switch (Value.Kind()) {
    case jkNull:
      Out += "null";
      break;
    case jkBool:
      Out += *Value.Bool() ? "true" : "false";
      break;
    case jkNumber:
      if (const auto integer = Value.Integer()) {
        Out += std::to_string(*integer);
      } else {
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", *Value.Number());
        Out += number;
        // A number that was not written as an integer stays one that is not (-0.0, 5.0).
        if (std::string_view(number).find_first_of(".e") == std::string_view::npos) Out += ".0";
      }
      break;
    case jkString:
      AppendJsonString(Out, *Value.String());
      break;
    case jkArray: {
      Out += '[';
      bool first = true;
      for (const TJsonValue& item : Value.Items()) {
        if (!first) Out += ',';
        first = false;
        AppendJsonText(Out, item);
      }
      Out += ']';
      break;
    }
    case jkObject: {
      Out += '{';
      for (std::size_t i = 0; i < Value.Names().size(); ++i) {
        if (i > 0) Out += ',';
        AppendJsonString(Out, Value.Names()[i]);
        Out += ':';
        AppendJsonText(Out, Value.Values()[i]);
      }
      Out += '}';
      break;
    }
  }
}

inline std::string JsonText(const TJsonValue& Value) {
  std::string text;
  AppendJsonText(text, Value);
  return text;
}

}  // namespace snapdeck::test
