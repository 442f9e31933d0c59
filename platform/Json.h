#pragma once
// A reader of JSON text (RFC 8259) for the replies of other programs (sway's IPC). It is
// strict, so that what it accepts has one meaning: one value and nothing but white space after
// it, no comments or trailing commas, strings of valid UTF-8 with paired surrogates, names unique
// within an object, numbers that a double holds (none that would overflow to infinity or underflow
// to zero), and nesting at most kMaxJsonDepth deep.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace snapdeck {

enum TJsonKind : std::uint8_t { jkNull, jkBool, jkNumber, jkString, jkArray, jkObject };

// Arrays and objects nested deeper than this are refused (each level is a frame of the reader).
inline constexpr int kMaxJsonDepth = 256;

class TJsonValue {
 public:
  // A null.
  TJsonValue() = default;

  // The value of Text; nullopt where Text is not one JSON value as described above.
  static std::optional<TJsonValue> Parse(std::string_view Text);

  TJsonKind Kind() const { return kind_; }
  bool IsNull() const { return kind_ == jkNull; }

  // The value where it has this kind, nullopt otherwise.
  std::optional<bool> Bool() const;
  std::optional<double> Number() const;
  // A number written without fraction or exponent that an int64 holds; nullopt otherwise.
  std::optional<std::int64_t> Integer() const;
  // The string's bytes with its escapes undone.
  std::optional<std::string_view> String() const;

  // The items of an array; empty for any other kind.
  std::span<const TJsonValue> Items() const;
  // The names of an object's members in their order, and the member of that name (nullptr
  // where there is none or this is no object).
  std::span<const std::string> Names() const;
  // The values of an object's members, in the order of Names(); empty for any other kind.
  std::span<const TJsonValue> Values() const;
  const TJsonValue* Member(std::string_view Name) const;
  // The member of that name, or a null where there is none: lookups chain through missing
  // members (Tree["rect"]["x"]).
  const TJsonValue& operator[](std::string_view Name) const;

 private:
  class Reader;

  TJsonKind kind_ = jkNull;
  bool bool_ = false;
  bool integral_ = false;
  std::int64_t integer_ = 0;
  double number_ = 0;
  std::string string_;
  // An array's items, or an object's member values in the order of names_.
  std::vector<TJsonValue> items_;
  std::vector<std::string> names_;
};

}  // namespace snapdeck
