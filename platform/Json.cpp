// The JSON reader: a recursive descent over the text along the productions of RFC 8259 (value,
// array and object, string, number), each refusing what the grammar does not allow.

#include "platform/Json.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace snapdeck {

namespace {

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}

// The length of the UTF-8 sequence at the start of Text that is not ASCII, 0 where it is not a
// well-formed one (the table of well-formed sequences in the Unicode standard: no overlong forms,
// no surrogates, nothing above U+10FFFF).
std::size_t SequenceLength(std::string_view Text) {
  const auto byte = [&](std::size_t I) {
    return I < Text.size() ? static_cast<unsigned char>(Text[I]) : 0u;
  };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

void AppendUtf8(std::string& Out, std::uint32_t Code) {
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

bool UniqueNames(const std::vector<std::string>& Names) {
  if (Names.size() < 16) {
    for (std::size_t i = 1; i < Names.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (Names[i] == Names[j]) return false;
    return true;
  }
  std::vector<std::string_view> sorted(Names.begin(), Names.end());
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

}  // namespace

class TJsonValue::Reader {
 public:
  explicit Reader(std::string_view Text) : text_(Text) {}

  // JSON-text: ws value ws, and nothing after it.
  bool Document(TJsonValue& Out) {
    SkipSpace();
    if (!Value(Out, 0)) return false;
    SkipSpace();
    return at_ == text_.size();
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;

  bool Next(char C) const { return at_ < text_.size() && text_[at_] == C; }
  bool NextIsDigit() const { return at_ < text_.size() && IsDigit(text_[at_]); }

  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  bool Literal(std::string_view Word) {
    if (text_.substr(at_, Word.size()) != Word) return false;
    at_ += Word.size();
    return true;
  }

  // Depth counts the arrays and objects that hold this value.
  bool Value(TJsonValue& Out, int Depth) {
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case 'n':
        Out.kind_ = jkNull;
        return Literal("null");
      case 't':
        Out.kind_ = jkBool;
        Out.bool_ = true;
        return Literal("true");
      case 'f':
        Out.kind_ = jkBool;
        Out.bool_ = false;
        return Literal("false");
      case '"':
        Out.kind_ = jkString;
        return String(Out.string_);
      case '[':
        return Container(Out, Depth + 1, jkArray);
      case '{':
        return Container(Out, Depth + 1, jkObject);
      default:
        return Number(Out);
    }
  }

  // array: [ ws ] or [ value *( , value ) ]; object: { ws } or { member *( , member ) },
  // member: string ws : value.
  bool Container(TJsonValue& Out, int Depth, TJsonKind Kind) {
    if (Depth > kMaxJsonDepth) return false;
    Out.kind_ = Kind;
    const char close = Kind == jkArray ? ']' : '}';
    ++at_;
    SkipSpace();
    if (Next(close)) {
      ++at_;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (Kind == jkObject) {
        if (!Next('"')) return false;
        Out.names_.emplace_back();
        if (!String(Out.names_.back())) return false;
        SkipSpace();
        if (!Next(':')) return false;
        ++at_;
        SkipSpace();
      }
      Out.items_.emplace_back();
      if (!Value(Out.items_.back(), Depth)) return false;
      SkipSpace();
      if (at_ >= text_.size()) return false;
      const char separator = text_[at_++];
      if (separator == close) return Kind == jkArray || UniqueNames(Out.names_);
      if (separator != ',') return false;
    }
  }

  // string: " *char ", where a char is unescaped (no control character), UTF-8 or an escape.
  bool String(std::string& Out) {
    ++at_;
    for (;;) {
      const std::size_t run = at_;
      while (at_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[at_]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++at_;
      }
      Out.append(text_.substr(run, at_ - run));
      if (at_ >= text_.size()) return false;
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!Escape(Out)) return false;
        continue;
      }
      const std::size_t length = SequenceLength(text_.substr(at_));
      if (length == 0) return false;
      Out.append(text_.substr(at_, length));
      at_ += length;
    }
  }

  // escape: \ followed by one of " \ / b f n r t, or u and four hex digits; a high surrogate
  // must be followed by the escape of a low one.
  bool Escape(std::string& Out) {
    ++at_;
    if (at_ >= text_.size()) return false;
    switch (text_[at_++]) {
      case '"':
        Out += '"';
        return true;
      case '\\':
        Out += '\\';
        return true;
      case '/':
        Out += '/';
        return true;
      case 'b':
        Out += '\b';
        return true;
      case 'f':
        Out += '\f';
        return true;
      case 'n':
        Out += '\n';
        return true;
      case 'r':
        Out += '\r';
        return true;
      case 't':
        Out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    std::uint32_t code = 0;
    if (!Hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (!Literal("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(Out, code);
    return true;
  }

  bool Hex4(std::uint32_t& Code) {
    if (text_.size() - at_ < 4) return false;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      std::uint32_t digit = 0;
      if (IsDigit(c)) {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
      Code = Code << 4 | digit;
    }
    return true;
  }

  // 1*DIGIT
  bool Digits() {
    if (!NextIsDigit()) return false;
    while (NextIsDigit()) ++at_;
    return true;
  }

  // number: [ - ] ( 0 / 1-9 *DIGIT ) [ . 1*DIGIT ] [ ( e / E ) [ + / - ] 1*DIGIT ].
  bool Number(TJsonValue& Out) {
    const std::size_t start = at_;
    if (Next('-')) ++at_;
    if (Next('0')) {
      ++at_;
    } else if (!Digits()) {
      return false;
    }
    bool integral = true;
    if (Next('.')) {
      ++at_;
      if (!Digits()) return false;
      integral = false;
    }
    if (Next('e') || Next('E')) {
      ++at_;
      if (Next('+') || Next('-')) ++at_;
      if (!Digits()) return false;
      integral = false;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    Out.kind_ = jkNumber;
    const auto [end, error] = std::from_chars(first, last, Out.number_);
    if (error != std::errc() || end != last) return false;
    if (integral) {
      const auto [integerEnd, integerError] = std::from_chars(first, last, Out.integer_);
      Out.integral_ = integerError == std::errc() && integerEnd == last;
    }
    return true;
  }
};

std::optional<TJsonValue> TJsonValue::Parse(std::string_view Text) {
  TJsonValue value;
  if (!Reader(Text).Document(value)) return std::nullopt;
  return value;
}

std::optional<bool> TJsonValue::Bool() const {
  if (kind_ != jkBool) return std::nullopt;
  return bool_;
}

std::optional<double> TJsonValue::Number() const {
  if (kind_ != jkNumber) return std::nullopt;
  return number_;
}

std::optional<std::int64_t> TJsonValue::Integer() const {
  if (kind_ != jkNumber || !integral_) return std::nullopt;
  return integer_;
}

std::optional<std::string_view> TJsonValue::String() const {
  if (kind_ != jkString) return std::nullopt;
  return std::string_view(string_);
}

std::span<const TJsonValue> TJsonValue::Items() const {
  if (kind_ != jkArray) return {};
  return items_;
}

std::span<const std::string> TJsonValue::Names() const {
  return names_;
}

std::span<const TJsonValue> TJsonValue::Values() const {
  if (kind_ != jkObject) return {};
  return items_;
}

const TJsonValue* TJsonValue::Member(std::string_view Name) const {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == Name) return &items_[i];
  return nullptr;
}

const TJsonValue& TJsonValue::operator[](std::string_view Name) const {
  static const TJsonValue kNull;
  const TJsonValue* member = Member(Name);
  return member != nullptr ? *member : kNull;
}

}  // namespace snapdeck
