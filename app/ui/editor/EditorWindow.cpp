// The editor's window: its toolbar, its keys and its ways out.

#include "app/ui/editor/EditorWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ui/Application.h"
#include "app/ui/ClipboardCopy.h"
#include "app/ui/editor/EditorTexts.h"
#include "platform/Bitmap.h"
#include "platform/Picture.h"

namespace snapdeck {

namespace {

QString ToQString(std::string_view Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

// The colours the colour button offers before "Other...".
struct NamedColour {
  const char* Name;
  std::uint32_t Argb;
};
constexpr NamedColour kColours[] = {
    {"Red", 0xFFE8202A},  {"Orange", 0xFFF5871F}, {"Yellow", 0xFFFFE033}, {"Green", 0xFF2EA043},
    {"Blue", 0xFF1F6FEB}, {"Purple", 0xFF8957E5}, {"Black", 0xFF000000},  {"White", 0xFFFFFFFF},
};

QIcon Swatch(std::uint32_t Argb) {
  QPixmap pixmap(16, 16);
  pixmap.fill(QColor::fromRgba(Argb));
  QPainter painter(&pixmap);
  painter.setPen(Qt::gray);
  painter.drawRect(0, 0, 15, 15);
  return QIcon(pixmap);
}

template <typename W>
W* Named(W* Widget, std::string_view Name, const QString& Tip = {}) {
  Widget->setAccessibleName(ToQString(Name));
  Widget->setToolTip(Tip.isEmpty() ? ToQString(Name) : Tip);
  Widget->setFocusPolicy(Qt::StrongFocus);
  return Widget;
}

QToolButton* MakeToolButton(QWidget* Parent, std::string_view Text, std::string_view Name,
                            const QString& Tip = {}) {
  auto* button = new QToolButton(Parent);
  button->setText(ToQString(Text));
  button->setAutoRaise(false);
  return Named(button, Name, Tip);
}

QString KeyTip(std::string_view Name, const QKeySequence& Keys) {
  return ToQString(Name) + QStringLiteral(" (") + Keys.toString(QKeySequence::NativeText) +
         QStringLiteral(")");
}

}  // namespace

EditorWindow::EditorWindow(const TBitmap& Capture, QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setWindowTitle(ToQString(texts::EditorCaption));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  auto* bar = new QWidget(this);
  layout->addWidget(bar);

  Scroll = new QScrollArea(this);
  Scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Scroll->setWidgetResizable(false);
  Scroll->setFocusPolicy(Qt::NoFocus);
  View = new EditorView(Capture, nullptr);
  View->setAccessibleName(ToQString(texts::PictureName));
  Scroll->setWidget(View);
  layout->addWidget(Scroll, 1);

  View->AskText = [this](const std::string& current) -> std::optional<std::string> {
    bool ok = false;
    const QString text = QInputDialog::getText(this, ToQString(texts::TextPromptTitle),
                                               ToQString(texts::TextPromptLabel), QLineEdit::Normal,
                                               QString::fromStdString(current), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
  };
  View->OnStateChanged = [this] { ShowState(); };
  CreateToolbar(bar);
  ShowStyle(View->Style());
  ShowState();

  // As large as the picture needs, within most of the screen.
  const QSize wanted = View->sizeHint() + QSize(12, bar->sizeHint().height() + 16);
  QSize size = wanted;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  }
  resize(size.expandedTo(QSize(bar->sizeHint().width() + 8, 360)));
}

EditorWindow::~EditorWindow() = default;

void EditorWindow::CreateToolbar(QWidget* Bar) {
  auto* rows = new QVBoxLayout(Bar);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  auto* first = new QHBoxLayout;
  auto* second = new QHBoxLayout;
  rows->addLayout(first);
  rows->addLayout(second);

  const auto addKey = [this](const QKeySequence& keys, auto handler) {
    auto* action = new QAction(this);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [handler] { RunGuarded(handler); });
    QWidget::addAction(action);
    return action;
  };

  // One tool at a time, but the buttons are no group: Tab skips the unchecked buttons of a
  // group, and every tool must be reachable by Tab.
  std::vector<QWidget*> order;
  for (std::size_t i = 0; i < texts::EditorTools.size(); ++i) {
    const texts::ToolText& tool = texts::EditorTools[i];
    const QKeySequence key(QString(QLatin1Char(tool.Key)));
    auto* button = MakeToolButton(Bar, tool.Name, tool.Name, KeyTip(tool.Name, key));
    button->setCheckable(true);
    connect(button, &QToolButton::clicked, this, [this, i] { ChooseTool(i); });
    first->addWidget(button);
    ToolButtons[i] = button;
    order.push_back(button);
    addKey(key, [button] { button->click(); });
  }
  first->addStretch(1);
  ToolButtons[View->Tool()]->setChecked(true);

  ColourButton = MakeToolButton(Bar, texts::ColourButton, texts::ColourButton);
  ColourButton->setPopupMode(QToolButton::InstantPopup);
  ColourButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  auto* colours = new QMenu(ColourButton);
  for (const NamedColour& c : kColours) {
    connect(colours->addAction(Swatch(c.Argb), QString::fromLatin1(c.Name)), &QAction::triggered,
            this, [this, argb = c.Argb] {
              MarkStyle style = View->Style();
              style.Color = argb;
              View->SetStyle(style);
              ShowStyle(style);
            });
  }
  connect(colours->addAction(QStringLiteral("Other...")), &QAction::triggered, this,
          [this] { ChooseColour(); });
  ColourButton->setMenu(colours);
  second->addWidget(ColourButton);
  order.push_back(ColourButton);

  const auto addLabel = [Bar, second](std::string_view text, QWidget* buddy) {
    auto* label = new QLabel(ToQString(text), Bar);
    label->setBuddy(buddy);
    second->addWidget(label);
    second->addWidget(buddy);
  };
  WidthBox = Named(new QSpinBox(Bar), texts::WidthLabel);
  WidthBox->setRange(1, 64);
  addLabel(texts::WidthLabel, WidthBox);
  FontSizeBox = Named(new QSpinBox(Bar), texts::FontSizeLabel);
  FontSizeBox->setRange(6, 256);
  addLabel(texts::FontSizeLabel, FontSizeBox);
  FilledBox = Named(new QCheckBox(ToQString(texts::FilledCheck), Bar), texts::FilledCheck);
  second->addWidget(FilledBox);
  BackingBox = Named(new QComboBox(Bar), texts::BackingLabel);
  BackingBox->addItem(ToQString(texts::BackingOutline));
  BackingBox->addItem(ToQString(texts::BackingSolid));
  addLabel(texts::BackingLabel, BackingBox);
  order.insert(order.end(), {WidthBox, FontSizeBox, FilledBox, BackingBox});
  connect(WidthBox, &QSpinBox::valueChanged, this, [this] { StyleChanged(); });
  connect(FontSizeBox, &QSpinBox::valueChanged, this, [this] { StyleChanged(); });
  connect(FilledBox, &QCheckBox::toggled, this, [this] { StyleChanged(); });
  connect(BackingBox, &QComboBox::currentIndexChanged, this, [this] { StyleChanged(); });

  const QKeySequence undoKeys(QKeySequence::Undo);
  const QKeySequence redoKeys(QStringLiteral("Ctrl+Shift+Z"));
  const QKeySequence actualKeys(QStringLiteral("Ctrl+0"));
  const QKeySequence inKeys(QKeySequence::ZoomIn);
  const QKeySequence outKeys(QKeySequence::ZoomOut);
  UndoButton = MakeToolButton(Bar, texts::UndoButton, texts::UndoButton,
                              KeyTip(texts::UndoButton, undoKeys));
  RedoButton = MakeToolButton(Bar, texts::RedoButton, texts::RedoButton,
                              KeyTip(texts::RedoButton, redoKeys));
  ZoomOutButton =
      MakeToolButton(Bar, "-", texts::ZoomOutButton, KeyTip(texts::ZoomOutButton, outKeys));
  ActualSizeButton = MakeToolButton(Bar, texts::ActualSizeButton, texts::ActualSizeName,
                                    KeyTip(texts::ActualSizeName, actualKeys));
  ZoomInButton = MakeToolButton(Bar, "+", texts::ZoomInButton, KeyTip(texts::ZoomInButton, inKeys));
  const auto undo = [this] { View->Model().Undo(); };
  const auto redo = [this] { View->Model().Redo(); };
  const auto zoomOut = [this] { View->SetZoom(View->Zoom() * 0.8); };
  const auto actual = [this] { View->SetZoom(1.0); };
  const auto zoomIn = [this] { View->SetZoom(View->Zoom() * 1.25); };
  connect(UndoButton, &QToolButton::clicked, this, undo);
  connect(RedoButton, &QToolButton::clicked, this, redo);
  connect(ZoomOutButton, &QToolButton::clicked, this, zoomOut);
  connect(ActualSizeButton, &QToolButton::clicked, this, actual);
  connect(ZoomInButton, &QToolButton::clicked, this, zoomIn);
  addKey(undoKeys, undo);
  addKey(redoKeys, redo);
  addKey(QKeySequence(QStringLiteral("Ctrl+Y")), redo);
  addKey(outKeys, zoomOut);
  addKey(actualKeys, actual);
  addKey(inKeys, zoomIn);
  addKey(QKeySequence(QStringLiteral("Ctrl+=")), zoomIn);
  second->addSpacing(12);
  for (QToolButton* b : {UndoButton, RedoButton, ZoomOutButton, ActualSizeButton, ZoomInButton}) {
    second->addWidget(b);
    order.push_back(b);
  }
  second->addStretch(1);

  const QKeySequence saveKeys(QKeySequence::Save);
  const QKeySequence copyKeys(QKeySequence::Copy);
  const QKeySequence cancelKeys(Qt::Key_Escape);
  const auto makeButton = [Bar, second, &order](std::string_view text, const QString& tip) {
    auto* button = Named(new QPushButton(ToQString(text), Bar), text, tip);
    button->setAutoDefault(false);
    second->addWidget(button);
    order.push_back(button);
    return button;
  };
  SaveButton = makeButton(texts::EditorSaveButton, KeyTip(texts::EditorSaveButton, saveKeys));
  CopyButton = makeButton(texts::EditorCopyButton, KeyTip(texts::EditorCopyButton, copyKeys));
  DoneButton = makeButton(texts::EditorDoneButton, ToQString(texts::EditorDoneButton));
  CancelButton =
      makeButton(texts::EditorCancelButton, KeyTip(texts::EditorCancelButton, cancelKeys));
  connect(SaveButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { SaveClick(); }); });
  connect(CopyButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { CopyClick(); }); });
  connect(DoneButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { DoneClick(); }); });
  connect(CancelButton, &QPushButton::clicked, this,
          [this] { RunGuarded([this] { CancelClick(); }); });
  addKey(saveKeys, [this] { SaveClick(); });
  addKey(copyKeys, [this] { CopyClick(); });
  addKey(cancelKeys, [this] { CancelClick(); });

  order.push_back(View);
  for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void EditorWindow::ChooseTool(std::size_t Index) {
  for (QToolButton* b : ToolButtons) b->setChecked(b == ToolButtons[Index]);
  View->SetTool(static_cast<EditorTool>(Index));
}

void EditorWindow::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  DoneButton->setVisible(static_cast<bool>(OnDone));
  View->setFocus(Qt::OtherFocusReason);
}

void EditorWindow::ChooseColour() {
  const QColor chosen = QColorDialog::getColor(QColor::fromRgba(View->Style().Color), this);
  if (!chosen.isValid()) return;
  MarkStyle style = View->Style();
  style.Color = chosen.rgba();
  View->SetStyle(style);
  ShowStyle(style);
}

void EditorWindow::StyleChanged() {
  if (showingStyle_) return;
  MarkStyle style = View->Style();
  style.Width = WidthBox->value();
  style.FontSize = FontSizeBox->value();
  style.Filled = FilledBox->isChecked();
  style.Backing = BackingBox->currentIndex() == 1 ? tbSolid : tbOutline;
  View->SetStyle(style);
}

void EditorWindow::ShowStyle(const MarkStyle& Style) {
  showingStyle_ = true;
  WidthBox->setValue(Style.Width);
  FontSizeBox->setValue(Style.FontSize);
  FilledBox->setChecked(Style.Filled);
  BackingBox->setCurrentIndex(Style.Backing == tbSolid ? 1 : 0);
  ColourButton->setIcon(Swatch(Style.Color));
  showingStyle_ = false;
}

void EditorWindow::ShowState() {
  UndoButton->setEnabled(View->Model().CanUndo());
  RedoButton->setEnabled(View->Model().CanRedo());
  // The toolbar shows the selected mark's style, which a change of an option then edits.
  if (const auto selected = View->Model().Selected()) {
    const Mark* m = View->Model().Find(*selected);
    if (m != nullptr && !(m->Style == View->Style())) {
      ShowStyle(m->Style);
      View->SetStyle(m->Style);  // no step: the mark has that style already
    }
  }
}

void EditorWindow::SaveClick() {
  if (finished_ || !OnSave) return;
  if (!OnSave(View->EditedBitmap())) return;
  Finish();
}

void EditorWindow::CopyClick() {
  TPicture picture;
  picture.SetGraphic(View->EditedBitmap());
  CopyPictureToClipboard(picture);
}

void EditorWindow::DoneClick() {
  if (finished_ || !OnDone) return;
  OnDone(View->EditedBitmap());
  Finish();
}

void EditorWindow::CancelClick() {
  if (finished_) return;
  if (OnCancel) OnCancel();
  Finish();
}

void EditorWindow::Finish() {
  finished_ = true;
  close();
}

void EditorWindow::closeEvent(QCloseEvent* Event) {
  if (!finished_) RunGuarded([this] { CancelClick(); });
  Event->accept();
}

}  // namespace snapdeck
