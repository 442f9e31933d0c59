// The main window: its controls and their layout, and the glue between Qt's events and the
// capture logic.

#include "app/ui/Unit1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <filesystem>
#include <stdexcept>

#include "app/capture/Texts.h"
#include "app/ui/Application.h"
#include "app/ui/ClipboardCopy.h"
#include "app/ui/CompletingComboBox.h"
#include "app/ui/DesktopNotifier.h"
#include "app/ui/ImageView.h"
#include "app/ui/Look.h"
#include "app/ui/MessageBoxes.h"
#include "app/ui/QtSaveDialog.h"
#include "app/ui/Unit2.h"
#include "app/ui/UnmapWait.h"
#include "app/ui/editor/EditorWindow.h"
#include "desktop/ScreenShot.h"
#include "platform/Bitmap.h"
#include "save/PictureWriters.h"
#include "save/SaveCommand.h"

namespace snapdeck {

TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;

namespace {

// Client size at design time, and the strip along the bottom edge.
constexpr int ClientWidth = 553;
constexpr int ClientHeight = 404;
constexpr int StripHeight = 76;
constexpr int LeftPanelWidth = 280;
constexpr int RightPanelWidth = 96;
constexpr int StripBevel = 1;

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* MakeButton(QWidget* parent, std::string_view caption, QRect geometry) {
  auto* button = new QPushButton(ToQString(caption), parent);
  button->setGeometry(geometry);
  button->setAutoDefault(false);
  return button;
}

QLabel* MakeLabel(QWidget* parent, std::string_view caption, QRect geometry) {
  auto* label = new QLabel(ToQString(caption), parent);
  label->setGeometry(geometry);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QFrame* MakePanel(QWidget* parent, bool raisedBevel) {
  auto* panel = new QFrame(parent);
  if (raisedBevel) {
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(StripBevel);
  } else {
    panel->setFrameStyle(QFrame::NoFrame);
  }
  return panel;
}

std::vector<std::string> LetterItems() {
  std::vector<std::string> items;
  for (char c = 'A'; c <= 'Z'; ++c) items.emplace_back(1, c);
  return items;
}

std::vector<std::string> ModifierItems() {
  std::vector<std::string> items;
  items.reserve(texts::ModifierItems.size());
  for (auto item : texts::ModifierItems) items.emplace_back(item);
  return items;
}

}  // namespace

// The capture logic's view of the two windows and the back end.
class TForm1::Host final : public ICaptureHost {
 public:
  explicit Host(TForm1& form) : form_(form) {}

  void HideMainWindow() override { form_.hide(); }
  void ShowMainWindow() override { form_.ShowAgain(); }
  void StartTimer(TCaptureTimer timer) override {
    form_.unmapWait_->StartWhenUnmapped(timer == ctTimer1 ? form_.Timer1 : form_.Timer2);
  }
  void StopTimer(TCaptureTimer timer) override {
    (timer == ctTimer1 ? form_.Timer1 : form_.Timer2)->stop();
  }
  void ProcessMessages() override { QCoreApplication::processEvents(); }
  void GrabIntoMainImage(const TRect& r) override { form_.GrabInto(*form_.Image1, r); }
  void RepaintMainImage() override { form_.Image1->Refresh(); }
  TRect PrimaryScreenRect() override { return PrimaryMonitor(*form_.backend_.Screen).Rect; }
  WindowId ForegroundWindow() override { return form_.backend_.Windows->ForegroundWindow(); }
  std::optional<TRect> WindowRect(WindowId window) override {
    return form_.backend_.Windows->WindowRect(window);
  }
  bool CaptureHotKeyRegistered() override { return form_.hotKey_->CaptureHotKeyRegistered(); }
  bool DesktopHasGlobalKeys() override { return form_.backend_.Can.GlobalKeys; }
  bool DesktopKnowsForegroundWindow() override { return form_.backend_.Can.ForegroundWindow; }
  void ShowMessage(std::string_view text) override { snapdeck::ShowMessage(text); }
  void GrabIntoOverlay(const TRect& r) override {
    form_.GrabInto(*Overlay().Image1, r);
    Overlay().SetFrozenArea(r);
  }
  void CopyOverlayPicture() override { Overlay().KeepCleanCopy(); }
  void ShowOverlay(const TRect& screen) override { Overlay().ShowOverScreen(screen); }
  void HideOverlay() override { Overlay().hide(); }
  void RepaintOverlay() override { Overlay().Image1->Refresh(); }

 private:
  TForm2& Overlay() {
    if (form_.overlay_ == nullptr) throw std::logic_error("The main window has no overlay");
    return *form_.overlay_;
  }

  TForm1& form_;
};

TForm1::TForm1(const TBackend& backend) : QWidget(nullptr), backend_(backend) {
  host_ = std::make_unique<Host>(*this);
  capture_ = std::make_unique<CaptureModes>(*host_);
  hotKey_ = std::make_unique<HotKeyChoice>(*backend_.HotKey,
                                           [](std::string_view text) { ShowMessage(text); });
  setWindowTitle(ToQString(texts::MainCaption));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, clBtnFace);
  palette.setColor(QPalette::Button, clBtnFace);
  setPalette(palette);
  setAutoFillBackground(true);
  setFont(ControlFont());
  CreateControls();
  SavePic = std::make_unique<QtSaveDialog>(this);
  writers_ = std::make_unique<PictureWriters>(Image1->Picture());
  writers_->OnSaved = [this](const std::string& target) {
    savedPath_ = std::filesystem::absolute(target).lexically_normal().string();
    CopyPath1->setEnabled(true);
  };
  save_ = std::make_unique<SaveCommand>(*SavePic, *writers_);
  resize(ClientWidth, ClientHeight);
  AlignControls();
  FormCreate();
}

TForm1::~TForm1() {
  FormDestroy();
}

void TForm1::CreateControls() {
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setFrameStyle(QFrame::NoFrame);
  ScrollBox1->setFocusPolicy(Qt::NoFocus);
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ScrollBox1->setBackgroundRole(QPalette::Window);
  Image1 = new TImage(nullptr);
  Image1->SetAutoSize(true);
  Image1->setGeometry(0, 0, 9, 9);
  ScrollBox1->setWidget(Image1);

  Panel1 = MakePanel(this, true);
  Timer1 = new QTimer(this);
  Panel2 = MakePanel(Panel1, false);
  Timer2 = new QTimer(this);
  Button4 = MakeButton(Panel2, texts::SaveButton, {8, 8, 81, 25});
  Button6 = MakeButton(Panel2, texts::ExitButton, {8, 40, 81, 25});
  Panel3 = MakePanel(Panel1, false);
  Button1 = MakeButton(Panel3, texts::ActiveWindowButton, {7, 40, 89, 25});
  Button2 = MakeButton(Panel3, texts::FreeSelectionButton, {102, 40, 83, 25});
  Button3 = MakeButton(Panel3, texts::DesktopButton, {189, 40, 83, 25});
  Label1 = MakeLabel(Panel3, texts::KeyCombinationLabel, {8, 8, 129, 13});
  ComboBox1 = new CompletingComboBox(Panel3, ModifierItems(), texts::ModifierStartText,
                                     [this] { RunGuarded([this] { ComboBox1Change(); }); });
  ComboBox1->setGeometry(144, 8, 65, 21);
  ComboBox2 = new CompletingComboBox(Panel3, LetterItems(), texts::LetterStartText,
                                     [this] { RunGuarded([this] { ComboBox2Change(); }); });
  ComboBox2->setGeometry(232, 8, 41, 21);
  Label2 = MakeLabel(Panel3, texts::KeySeparatorLabel, {214, 8, 6, 13});

  for (QTimer* timer : {Timer1, Timer2}) {
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(TimerIntervalMs);
  }
  // Each handler catches what it throws at its own entry, so that no exception unwinds through
  // Qt's frames; the default handler shows it.
  const auto guarded = [this](void (TForm1::*handler)()) {
    return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
  };
  connect(Timer1, &QTimer::timeout, this, guarded(&TForm1::Timer1Timer));
  connect(Timer2, &QTimer::timeout, this, guarded(&TForm1::Timer2Timer));
  connect(Button1, &QPushButton::clicked, this, guarded(&TForm1::Button1Click));
  connect(Button2, &QPushButton::clicked, this, guarded(&TForm1::Button2Click));
  connect(Button3, &QPushButton::clicked, this, guarded(&TForm1::Button3Click));
  connect(Button4, &QPushButton::clicked, this, guarded(&TForm1::Button4Click));
  connect(Button6, &QPushButton::clicked, this, guarded(&TForm1::Button6Click));

  unmapWait_ = new UnmapWait(*this, backend_.Screen);
  notifier_ = new DesktopNotifier(this);

  // The capture view's context menu; its "Copy" is also Ctrl+C anywhere in the window, and
  // there is nothing to copy before the first capture.
  PopupMenu1 = new QMenu(this);
  Copy1 = PopupMenu1->addAction(ToQString(texts::CopyMenuItem));
  Copy1->setShortcut(QKeySequence::Copy);
  Copy1->setShortcutContext(Qt::WindowShortcut);
  Copy1->setEnabled(false);
  addAction(Copy1);
  Save1 = PopupMenu1->addAction(ToQString(texts::SaveMenuItem));
  CopyPath1 = PopupMenu1->addAction(ToQString(texts::CopyPathMenuItem));
  CopyPath1->setEnabled(false);
  Edit1 = PopupMenu1->addAction(ToQString(texts::EditMenuItem));
  Edit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  Edit1->setShortcutContext(Qt::WindowShortcut);
  Edit1->setEnabled(false);
  addAction(Edit1);
  connect(Copy1, &QAction::triggered, this, guarded(&TForm1::Copy1Click));
  connect(Save1, &QAction::triggered, this, guarded(&TForm1::Save1Click));
  connect(CopyPath1, &QAction::triggered, this, guarded(&TForm1::CopyPath1Click));
  connect(Edit1, &QAction::triggered, this, guarded(&TForm1::Edit1Click));
  // On the picture and on the view's empty part around it (the scroll area reports positions
  // in its viewport's coordinates).
  Image1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Image1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(Image1->mapToGlobal(at)); });
  ScrollBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ScrollBox1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(ScrollBox1->viewport()->mapToGlobal(at)); });

  // Tab order: Save and Exit come before the capture strip, so the first focus is on Save.
  QWidget::setTabOrder(Button4, Button6);
  QWidget::setTabOrder(Button6, Button1);
  QWidget::setTabOrder(Button1, Button2);
  QWidget::setTabOrder(Button2, Button3);
  QWidget::setTabOrder(Button3, ComboBox1);
  QWidget::setTabOrder(ComboBox1, ComboBox2);
  Button4->setFocus();
}

void TForm1::AlignControls() {
  const int w = width();
  const int h = height();
  Panel1->setGeometry(0, h - StripHeight, w, StripHeight);
  const int inner = StripHeight - 2 * StripBevel;
  Panel3->setGeometry(StripBevel, StripBevel, LeftPanelWidth, inner);
  Panel2->setGeometry(w - StripBevel - RightPanelWidth, StripBevel, RightPanelWidth, inner);
  ScrollBox1->setGeometry(0, 0, w, std::max(0, h - StripHeight));
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  AlignControls();
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shownBefore_) return;
  shownBefore_ = true;
  // Centred on the primary screen the first time; later shows keep the position.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
  }
  Button4->setFocus();
}

void TForm1::FormCreate() {
  hotKey_->RegisterDefault();
}

void TForm1::FormClose() {
  hotKey_->Remove();
}

void TForm1::FormDestroy() {
  hotKey_->Remove();
}

void TForm1::closeEvent(QCloseEvent* event) {
  RunGuarded([this] { FormClose(); });
  if (overlay_ != nullptr) overlay_->hide();
  event->accept();
  QCoreApplication::quit();
}

void TForm1::Button1Click() {
  capture_->Button1Click();
  if (capture_->CaptureArmed) {
    notifier_->Show(std::string(texts::ArmedHintPrefix) + hotKey_->CaptureHotKeyName() +
                    std::string(texts::ArmedHintWindow));
  }
}
void TForm1::Button2Click() {
  capture_->Button2Click();
  if (capture_->CaptureArmed) {
    notifier_->Show(std::string(texts::ArmedHintPrefix) + hotKey_->CaptureHotKeyName() +
                    std::string(texts::ArmedHintSelection));
  }
}
void TForm1::Button3Click() {
  capture_->Button3Click();
}
void TForm1::Button6Click() {
  close();
}

void TForm1::Button4Click() {
  save_->Button4Click();
}
void TForm1::SaveJPG(const std::string& FileName) {
  writers_->Save(stJPEG, FileName);
}

void TForm1::Copy1Click() {
  CopyPictureToClipboard(Image1->Picture());
}
void TForm1::Save1Click() {
  Button4Click();
}
void TForm1::CopyPath1Click() {
  if (!savedPath_.empty()) SetClipboardFormats(PathFormats(savedPath_));
}

void TForm1::Edit1Click() {
  const auto* capture = dynamic_cast<const TBitmap*>(Image1->Picture().Graphic());
  if (capture == nullptr || capture->Empty()) return;
  if (Editor) {
    Editor->raise();
    Editor->activateWindow();
    return;
  }
  Editor = new EditorWindow(*capture, this);
  Editor->setAttribute(Qt::WA_DeleteOnClose);
  Editor->OnSave = [this](std::unique_ptr<TBitmap> edited) {
    TPicture picture;
    picture.SetGraphic(std::move(edited));
    return SavePicture(picture);
  };
  Editor->OnDone = [this](std::unique_ptr<TBitmap> edited) {
    Image1->Picture().SetGraphic(std::move(edited));
    CaptureLanded();
  };
  Editor->show();
  Editor->activateWindow();
}

bool TForm1::SavePicture(TPicture& Picture) {
  writers_->SetPicture(Picture);
  const int before = writers_->Saves();
  try {
    save_->Button4Click();
  } catch (...) {
    writers_->SetPicture(Image1->Picture());
    throw;
  }
  writers_->SetPicture(Image1->Picture());
  return writers_->Saves() != before;
}

void TForm1::ComboBox1Change() {
  ReassignHotKey();
}
void TForm1::ComboBox2Change() {
  ReassignHotKey();
}

void TForm1::ReassignHotKey() {
  hotKey_->ReassignHotKey(ComboBox1->currentIndex(), ComboBox2->currentIndex());
}

void TForm1::WMHotKey(int hotKeyId) {
  if (capture_->CaptureArmed) notifier_->Close();
  capture_->WMHotKey(hotKeyId);
}
void TForm1::Timer1Timer() {
  capture_->Timer1Timer();
}
void TForm1::Timer2Timer() {
  capture_->Timer2Timer();
}

void TForm1::ScreenShot(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height,
                        TBitmap& Bitmap) {
  snapdeck::ScreenShot(*backend_.Screen, X, Y, Width, Height, Bitmap);
}

void TForm1::GrabInto(TImage& image, const TRect& rect) {
  if (rect.IsEmpty()) return;
  ScreenShot(rect.Left, rect.Top, rect.Width(), rect.Height(), image.Picture().Bitmap());
  if (&image == Image1)
    CaptureLanded();
  else
    image.PictureChanged();
}

void TForm1::GrabSelection(const TRect& Rect, IScreenGrabber* Frozen) {
  if (Frozen == nullptr) return GrabInto(*Image1, Rect);
  if (Rect.IsEmpty()) return;
  snapdeck::ScreenShot(*Frozen, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(),
                       Image1->Picture().Bitmap());
  CaptureLanded();
}

void TForm1::CaptureLanded() {
  Image1->PictureChanged();
  // What Copy and Edit work on is the picture itself, read when they are chosen.
  const bool captured = !Image1->Picture().Bitmap().Empty();
  Copy1->setEnabled(captured);
  Edit1->setEnabled(captured);
}

void TForm1::SetOverlay(TForm2& overlay) {
  overlay_ = &overlay;
}

void TForm1::ShowAgain() {
  show();
  raise();
  activateWindow();
}

}  // namespace snapdeck
