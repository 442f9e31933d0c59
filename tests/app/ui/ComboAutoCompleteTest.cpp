// Typing into the editable lists.

#include <gtest/gtest.h>

#include <cstring>

#include "app/ui/ComboAutoComplete.h"

namespace snapdeck {
namespace {

const std::vector<std::string> Letters = [] {
  std::vector<std::string> items;
  for (char c = 'A'; c <= 'Z'; ++c) items.emplace_back(1, c);
  return items;
}();
const std::vector<std::string> Modifiers = {"ALT", "CRTL"};

struct Case {
  const char* name;
  const std::vector<std::string>* items;
  const char* typed;
  bool shortened;
  int index;
  const char* text;
  int selStart;
  int selLength;
};

TEST(ComboAutoComplete, TypedTextSelectsTheItemItBeginsOrNone) {
  const Case cases[] = {
      {"lower case letter", &Letters, "q", false, 16, "Q", 1, 0},
      {"upper case letter", &Letters, "G", false, 6, "G", 1, 0},
      {"letter behind a letter", &Letters, "Gq", false, -1, "Gq", 2, 0},
      {"digit", &Letters, "5", false, -1, "5", 1, 0},
      {"backspace", &Letters, "", true, -1, "", 0, 0},
      {"a completes ALT", &Modifiers, "a", false, 0, "ALT", 1, 2},
      {"c completes CRTL", &Modifiers, "c", false, 1, "CRTL", 1, 3},
      {"al still ALT", &Modifiers, "al", false, 0, "ALT", 2, 1},
      {"x begins neither", &Modifiers, "x", false, -1, "x", 1, 0},
      {"backspace over CRT", &Modifiers, "CRT", true, -1, "CRT", 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r =
        CompleteComboText(*c.items, c.typed, static_cast<int>(std::strlen(c.typed)), c.shortened);
    EXPECT_EQ(r.ItemIndex, c.index);
    EXPECT_EQ(r.Text, c.text);
    EXPECT_EQ(r.SelectionStart, c.selStart);
    EXPECT_EQ(r.SelectionLength, c.selLength);
  }
}

}  // namespace
}  // namespace snapdeck
