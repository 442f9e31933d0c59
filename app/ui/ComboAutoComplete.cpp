// Matching of typed text against the items of an editable drop-down list.

#include "app/ui/ComboAutoComplete.h"

#include <cctype>

namespace snapdeck {

namespace {

bool BeginsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto a = static_cast<unsigned char>(text[i]);
    const auto b = static_cast<unsigned char>(prefix[i]);
    if (std::toupper(a) != std::toupper(b)) return false;
  }
  return true;
}

}  // namespace

ComboCompletion CompleteComboText(const std::vector<std::string>& items, std::string_view typed,
                                  int cursor, bool shortened) {
  ComboCompletion result;
  result.Text = std::string(typed);
  result.SelectionStart = cursor;
  if (shortened || typed.empty()) return result;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!BeginsWithIgnoringCase(items[i], typed)) continue;
    result.ItemIndex = static_cast<int>(i);
    result.Text = items[i];
    result.SelectionStart = static_cast<int>(typed.size());
    result.SelectionLength = static_cast<int>(items[i].size() - typed.size());
    return result;
  }
  return result;
}

}  // namespace snapdeck
