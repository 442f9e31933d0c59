#pragma once
// The save dialog of the main window on Qt's own file dialog (never the native one, whose
// type-change notification and current name cannot be relied on). It keeps the settings
// that ISaveDialog stores across openings and reports the open dialog's live values.

#include <QString>
#include <QStringList>
#include <string_view>

#include "save/SaveDialog.h"

class QFileDialog;
class QWidget;

namespace snapdeck {

// "JPEG File|*.jpg|BMP File|*.bmp" becomes {"JPEG File (*.jpg)", "BMP File (*.bmp)"}.
// A label without a pattern is dropped.
QStringList ToQtNameFilters(std::string_view Filter);

// The overwrite question, in the words of Qt's own file dialog.
inline constexpr const char* kOverwriteQuestion = "%1 already exists.\nDo you want to replace it?";

class QtSaveDialog : public ISaveDialog {
 public:
  // Parent owns nothing of this object; it only places the dialog and its questions.
  explicit QtSaveDialog(QWidget* Parent = nullptr);
  ~QtSaveDialog() override;

  bool Execute() override;
  std::string FileName() const override;
  int FilterIndex() const override;
  void SetDefaultExt(std::string Ext) override;
  bool ConfirmOverwrite(const std::string& Path) override;

  // The dialog while Execute runs, else null; for tests that play the user.
  QFileDialog* OpenDialog() const { return dialog_; }

 private:
  void OnFilterSelected(const QString& nameFilter);

  QWidget* parent_;
  QFileDialog* dialog_ = nullptr;
  QStringList nameFilters_;
  int selectedIndex_ = 0;
};

}  // namespace snapdeck
