#pragma once
// The editor's window: a toolbar with every tool and option, the capture in a scrollable,
// zoomable view, and the ways out (Save, Copy, Done, Cancel). Where the edited picture goes is
// the caller's: the main window or the command line set the handlers.

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/ui/editor/EditorView.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace snapdeck {

class TBitmap;

class EditorWindow : public QWidget {
 public:
  // Edits a copy of Capture (sharing its pixels until either changes).
  explicit EditorWindow(const TBitmap& Capture, QWidget* Parent = nullptr);
  ~EditorWindow() override;

  EditorView* View = nullptr;
  QScrollArea* Scroll = nullptr;
  std::array<QToolButton*, 12> ToolButtons{};
  QToolButton* ColourButton = nullptr;
  QSpinBox* WidthBox = nullptr;
  QSpinBox* FontSizeBox = nullptr;
  QCheckBox* FilledBox = nullptr;
  QComboBox* BackingBox = nullptr;
  QToolButton* UndoButton = nullptr;
  QToolButton* RedoButton = nullptr;
  QToolButton* ZoomOutButton = nullptr;
  QToolButton* ActualSizeButton = nullptr;
  QToolButton* ZoomInButton = nullptr;
  QPushButton* SaveButton = nullptr;
  QPushButton* CopyButton = nullptr;
  QPushButton* DoneButton = nullptr;
  QPushButton* CancelButton = nullptr;

  // "Save": gets the edited picture and says whether it was written; a written picture closes
  // the editor. "Done": the edited picture, then the editor closes (the button shows only when
  // this is set). "Cancel", Escape or closing the window: nothing is kept. Each window ends
  // through exactly one of them, and then closes; a handler may throw, and its message is
  // shown.
  std::function<bool(std::unique_ptr<TBitmap> Edited)> OnSave;
  std::function<void(std::unique_ptr<TBitmap> Edited)> OnDone;
  std::function<void()> OnCancel;

  void SaveClick();
  void CopyClick();
  void DoneClick();
  void CancelClick();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  void CreateToolbar(QWidget* Bar);
  void ChooseTool(std::size_t Index);
  void StyleChanged();
  void ShowStyle(const MarkStyle& Style);
  void ShowState();
  void ChooseColour();
  void Finish();

  bool finished_ = false;
  bool showingStyle_ = false;
};

}  // namespace snapdeck
