// The editable drop-down list of the hot-key choice: Qt's combo box with the completion of
// ComboAutoComplete applied after every edit.

#include "app/ui/CompletingComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "app/ui/ComboAutoComplete.h"

namespace snapdeck {

// Tells whether the last key pressed in a line edit deletes text rather than typing it.
class CompletingComboBox::DeletionWatcher : public QObject {
 public:
  explicit DeletionWatcher(QLineEdit* edit) : QObject(edit) { edit->installEventFilter(this); }
  bool LastKeyDeleted() const { return lastKeyDeleted_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      lastKeyDeleted_ = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                        key->matches(QKeySequence::Cut) ||
                        key->matches(QKeySequence::DeleteStartOfWord) ||
                        key->matches(QKeySequence::DeleteEndOfWord);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool lastKeyDeleted_ = false;
};

CompletingComboBox::CompletingComboBox(QWidget* parent, std::vector<std::string> items,
                                       std::string_view startText, std::function<void()> changed)
    : QComboBox(parent), items_(std::move(items)), changed_(std::move(changed)) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
  setMaxVisibleItems(8);
  for (const auto& item : items_) addItem(QString::fromStdString(item));
  setCurrentIndex(-1);
  setEditText(QString::fromUtf8(startText.data(), static_cast<qsizetype>(startText.size())));

  connect(this, &QComboBox::activated, this, [this](int) { changed_(); });
  keys_ = new DeletionWatcher(lineEdit());
  connect(lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString& text) { TextEdited(text); });
}

void CompletingComboBox::TextEdited(const QString& text) {
  QLineEdit* edit = lineEdit();
  const auto result = CompleteComboText(items_, text.toStdString(), edit->cursorPosition(),
                                        keys_->LastKeyDeleted());
  {
    const QSignalBlocker blockBox(this);
    const QSignalBlocker blockEdit(edit);
    setCurrentIndex(result.ItemIndex);
    edit->setText(QString::fromStdString(result.Text));
    if (result.SelectionLength > 0) {
      edit->setSelection(result.SelectionStart, result.SelectionLength);
    } else {
      edit->setCursorPosition(result.SelectionStart);
    }
  }
  changed_();
}

}  // namespace snapdeck
