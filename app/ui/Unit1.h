#pragma once
// TForm1, the main window: the capture view above a strip with the hot-key choice, the three
// capture buttons, Save and Exit. Its handlers forward to the plain capture logic
// (CaptureModes, HotKeyChoice), which reaches the desktop only through the back end.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "app/capture/CaptureModes.h"
#include "app/capture/HotKeyChoice.h"
#include "app/ui/Unit2.h"
#include "desktop/Backend.h"

class QAction;
class QComboBox;
class QMenu;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;

namespace snapdeck {

class PictureWriters;
class QtSaveDialog;
class SaveCommand;
class TBitmap;
class TImage;
class TForm2;
class UnmapWait;
class DesktopNotifier;
class EditorWindow;
class TPicture;

class TForm1 : public QWidget, public ISelectionTarget {
 public:
  // The window reaches the desktop through `backend`; the overlay is set once it exists.
  explicit TForm1(const TBackend& backend);
  ~TForm1() override;

  // Handlers, named after the control and the event.
  void FormCreate();
  void FormClose();
  void FormDestroy();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button6Click();
  void ComboBox1Change();
  void ComboBox2Change();
  void Timer1Timer();
  void Timer2Timer();
  // The context menu of the capture view: "Copy" (also Ctrl+C in the window), "Save..." and
  // "Edit..." (also Ctrl+E), which opens the editor on the capture.
  void Copy1Click();
  void Save1Click();
  void CopyPath1Click();
  void Edit1Click();
  // The save dialog and writers of "Save" for another picture (the editor's); true when a file
  // was written.
  bool SavePicture(TPicture& Picture);
  // The hot-key notification, with the identifier of the hot key pressed.
  void WMHotKey(int hotKeyId);

  void ReassignHotKey();
  // Copies the screen rectangle at (X, Y) into Bitmap; a zero width or height does nothing.
  void ScreenShot(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height,
                  TBitmap& Bitmap);
  // Writes the shown capture to FileName as a JPEG file (what "Save" does for "jpg").
  void SaveJPG(const std::string& FileName);
  // A screen grab into `image`'s picture, then shown there.
  void GrabInto(TImage& image, const TRect& rect);

  // The region selection overlay, which must outlive the window's captures.
  void SetOverlay(TForm2& overlay);

  // Shows the window again where it was, raised and active.
  void ShowAgain();

  // A capture has landed in the shown picture, by whichever path (a grab, a selection from the
  // live screen or from the frozen picture, the editor's result): shows it and enables what
  // works on a capture (Copy, Edit). Every path that fills the picture ends here.
  void CaptureLanded();

  // The overlay's selection: grabbed into the shown capture, then the window comes back.
  void GrabSelection(const TRect& Rect, IScreenGrabber* Frozen) override;
  void SelectionEnded() override { ShowAgain(); }

  // Components, in declaration order.
  QScrollArea* ScrollBox1 = nullptr;  // the scrollable view around the capture
  TImage* Image1 = nullptr;           // the capture, at its full size
  QFrame* Panel1 = nullptr;           // the strip along the bottom edge
  QTimer* Timer1 = nullptr;           // one-shot: the hot key's grab (window or frozen screen)
  QFrame* Panel2 = nullptr;           // the strip's right part: Save and Exit
  QTimer* Timer2 = nullptr;           // one-shot: the Desktop grab once the window is gone
  QPushButton* Button4 = nullptr;     // "Save"
  QPushButton* Button6 = nullptr;     // "Exit"
  QFrame* Panel3 = nullptr;           // the strip's left part: the hot key and the capture modes
  QPushButton* Button1 = nullptr;     // "Active Window"
  QPushButton* Button2 = nullptr;     // "Free Selection"
  QPushButton* Button3 = nullptr;     // "Desktop"
  QLabel* Label1 = nullptr;           // "Key combination to capture"
  QComboBox* ComboBox1 = nullptr;     // the hot key's modifier ("CRTL" at start)
  QComboBox* ComboBox2 = nullptr;     // the hot key's letter ("G" at start)
  QLabel* Label2 = nullptr;           // "_" between the two lists
  std::unique_ptr<QtSaveDialog> SavePic;  // the save dialog of "Save"
  QMenu* PopupMenu1 = nullptr;            // the capture view's context menu
  QAction* Copy1 = nullptr;               // "Copy", also Ctrl+C
  QAction* Save1 = nullptr;               // "Save..."
  // "Copy Path": the path of the file that the last save wrote, for programs that paste a path
  // (a terminal); nothing to copy before a save.
  QAction* CopyPath1 = nullptr;
  QAction* Edit1 = nullptr;  // "Edit...", also Ctrl+E
  // The editor while it is open.
  QPointer<EditorWindow> Editor;

  CaptureModes& Capture() { return *capture_; }
  HotKeyChoice& HotKey() { return *hotKey_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class Host;
  friend class Host;

  void CreateControls();
  void AlignControls();

  TBackend backend_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<CaptureModes> capture_;
  std::unique_ptr<HotKeyChoice> hotKey_;
  std::unique_ptr<PictureWriters> writers_;
  std::unique_ptr<SaveCommand> save_;
  TForm2* overlay_ = nullptr;
  UnmapWait* unmapWait_ = nullptr;
  DesktopNotifier* notifier_ = nullptr;
  bool shownBefore_ = false;
  std::string savedPath_;  // absolute; empty before the first save
};

// The two windows of the program, set by start-up for whoever needs them by name; the windows
// themselves are handed each other instead.
extern TForm1* Form1;
extern TForm2* Form2;

}  // namespace snapdeck
