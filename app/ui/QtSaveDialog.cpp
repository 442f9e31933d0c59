// The Qt adapter of the save dialog. Filter index n is Qt's name filter n - 1; a type change
// is passed on only when the number changes, since Qt also signals a re-selection of the
// type already selected.

#include "app/ui/QtSaveDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace snapdeck {

namespace {

QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

QStringList ToQtNameFilters(std::string_view filter) {
  QStringList parts =
      QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split('|');
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    result << parts[i] + " (" + parts[i + 1] + ")";
  }
  return result;
}

QtSaveDialog::QtSaveDialog(QWidget* parent) : parent_(parent) {}

QtSaveDialog::~QtSaveDialog() = default;

bool QtSaveDialog::Execute() {
  QFileDialog dialog(parent_);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, (Options() & ofOverwritePrompt) == 0);
  dialog.setSizeGripEnabled((Options() & ofEnableSizing) != 0);

  nameFilters_ = ToQtNameFilters(Filter());
  dialog.setNameFilters(nameFilters_);
  selectedIndex_ = ISaveDialog::FilterIndex();
  if (selectedIndex_ >= 1 && selectedIndex_ <= nameFilters_.size()) {
    dialog.selectNameFilter(nameFilters_[selectedIndex_ - 1]);
  }
  dialog.setDefaultSuffix(ToQString(DefaultExt()));

  // The name box starts with the stored name; a path in it also picks the folder.
  const QString start = ToQString(ISaveDialog::FileName());
  const qsizetype slash = start.lastIndexOf('/');
  if (slash >= 0) {
    dialog.setDirectory(slash == 0 ? QStringLiteral("/") : start.left(slash));
    dialog.selectFile(start.mid(slash + 1));
  } else {
    dialog.selectFile(start);
  }

  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [this](const QString& nameFilter) { OnFilterSelected(nameFilter); });

  dialog_ = &dialog;
  const int result = dialog.exec();
  dialog_ = nullptr;
  if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;

  const int index = static_cast<int>(nameFilters_.indexOf(dialog.selectedNameFilter())) + 1;
  StoreConfirmed(dialog.selectedFiles().constFirst().toStdString(),
                 index >= 1 ? index : ISaveDialog::FilterIndex());
  return true;
}

void QtSaveDialog::OnFilterSelected(const QString& nameFilter) {
  const int index = static_cast<int>(nameFilters_.indexOf(nameFilter)) + 1;
  if (index < 1 || index == selectedIndex_) return;
  selectedIndex_ = index;
  if (OnTypeChange) OnTypeChange();
}

std::string QtSaveDialog::FileName() const {
  if (dialog_ == nullptr) return ISaveDialog::FileName();
  // The folder shown joined with the text of the name box; an empty box gives the folder
  // with a closing "/", so that a name derived from it stays inside that folder.
  const auto* box = dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  const QString text = box != nullptr ? box->text() : QString();
  if (text.startsWith('/')) return text.toStdString();
  QString folder = dialog_->directory().absolutePath();
  if (!folder.endsWith('/')) folder += '/';
  return (folder + text).toStdString();
}

int QtSaveDialog::FilterIndex() const {
  return dialog_ != nullptr ? selectedIndex_ : ISaveDialog::FilterIndex();
}

void QtSaveDialog::SetDefaultExt(std::string ext) {
  if (dialog_ != nullptr) dialog_->setDefaultSuffix(ToQString(ext));
  ISaveDialog::SetDefaultExt(std::move(ext));
}

bool QtSaveDialog::ConfirmOverwrite(const std::string& path) {
  QWidget* owner = dialog_ != nullptr ? static_cast<QWidget*>(dialog_) : parent_;
  const QString title = dialog_ != nullptr ? dialog_->windowTitle() : QObject::tr("Save As");
  const QString name = QDir::toNativeSeparators(ToQString(path));
  return QMessageBox::warning(owner, title, QString::fromUtf8(kOverwriteQuestion).arg(name),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace snapdeck
