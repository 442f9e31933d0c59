#pragma once
// An editable drop-down list whose typing completes to its items the classic way: the text a
// key leaves selects the first item it begins, or no item (see ComboAutoComplete.h).

#include <QComboBox>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace snapdeck {

class CompletingComboBox : public QComboBox {
 public:
  // Starts with no item selected and `startText` in the field; `changed` runs on every change,
  // whether an item was picked from the list or the text was typed.
  CompletingComboBox(QWidget* parent, std::vector<std::string> items, std::string_view startText,
                     std::function<void()> changed);

 private:
  class DeletionWatcher;

  void TextEdited(const QString& text);

  std::vector<std::string> items_;
  std::function<void()> changed_;
  DeletionWatcher* keys_ = nullptr;
};

}  // namespace snapdeck
