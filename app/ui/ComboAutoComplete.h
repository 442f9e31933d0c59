#pragma once
// Auto-completion of the editable drop-down lists: the text a keystroke leaves in the field is
// matched against the items, the way the classic editable combo box of the hot-key choice does.

#include <string>
#include <string_view>
#include <vector>

namespace snapdeck {

struct ComboCompletion {
  int ItemIndex = -1;      // the item now selected, -1 for none
  std::string Text;        // the text the field shows afterwards
  int SelectionStart = 0;  // the completed tail is selected, so that the next key replaces it
  int SelectionLength = 0;
};

// `typed` is the field's text after the keystroke, `cursor` the caret position it left, and
// `shortened` tells a deletion (Backspace, Delete) from an insertion. A non-empty insertion
// whose text begins an item (letter case aside) selects the first such item and fills in its
// whole text; anything else, every deletion included, leaves no item selected and the text
// as typed.
ComboCompletion CompleteComboText(const std::vector<std::string>& items, std::string_view typed,
                                  int cursor, bool shortened);

}  // namespace snapdeck
