// The main window under Qt's offscreen platform: controls, layout, look, the hot-key lists as
// a user types into them, and the default exception handler.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "app/capture/Texts.h"
#include "app/ui/Application.h"
#include "app/ui/ImageView.h"
#include "app/ui/Look.h"
#include "app/ui/MessageBoxes.h"
#include "app/ui/Unit1.h"
#include "app/ui/Unit2.h"
#include "app/ui/editor/EditorWindow.h"
#include "desktop/fakes/FakeHotKey.h"
#include "desktop/fakes/FakeScreenGrabber.h"
#include "desktop/fakes/FakeWindowQuery.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/ScreenDevice.h"
#include "tests/support/TempDir.h"

void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace snapdeck {
namespace {

using Calls = std::vector<std::string>;

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The capture hints go to a session bus; the tests reach none (never the desktop's).
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    SetMessageSink([this](TMessageKind kind, const QString& text) {
      messages.push_back((kind == mkError ? "error: " : "") + text.toStdString());
    });
    backend = {
        .HotKey = &hotKey, .Windows = &windows, .Screen = &screen, .Pointer = nullptr, .Can = {}};
    form = std::make_unique<TForm1>(backend);
    Form1 = form.get();
    overlay = std::make_unique<TForm2>(*form);
    Form2 = overlay.get();
    form->SetOverlay(*overlay);
  }
  void TearDown() override {
    overlay.reset();
    form.reset();
    Form1 = nullptr;
    Form2 = nullptr;
    SetMessageSink({});
  }

  // The hot key's calls without their results.
  Calls TakeCalls() {
    Calls calls;
    for (const auto& call : hotKey.Calls) calls.push_back(call.substr(0, call.find(" ->")));
    hotKey.Calls.clear();
    return calls;
  }

  std::shared_ptr<FakeScreenDevice> device = std::make_shared<FakeScreenDevice>(32);
  ScopedScreenDevice installed{device};
  FakeHotKey hotKey;
  FakeWindowQuery windows;
  FakeScreenGrabber screen{device, {1280, 1024}};
  std::vector<std::string> messages;
  TBackend backend;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<TForm2> overlay;
};

QRect In(const QWidget* w) {
  return w->geometry();
}

TEST_F(MainWindowTest, ControlsStandWhereTheLayoutPutsThem) {
  EXPECT_EQ(form->windowTitle().toStdString(), texts::MainCaption);
  EXPECT_EQ(form->size(), QSize(553, 404));
  struct Expect {
    const QWidget* widget;
    const QWidget* parent;
    QRect geometry;
    std::string_view caption;
  };
  const Expect expected[] = {
      {form->ScrollBox1, form.get(), {0, 0, 553, 328}, ""},
      {form->Panel1, form.get(), {0, 328, 553, 76}, ""},
      {form->Panel3, form->Panel1, {1, 1, 280, 74}, ""},
      {form->Panel2, form->Panel1, {456, 1, 96, 74}, ""},
      {form->Label1, form->Panel3, {8, 8, 129, 13}, texts::KeyCombinationLabel},
      {form->ComboBox1, form->Panel3, {144, 8, 65, 21}, ""},
      {form->Label2, form->Panel3, {214, 8, 6, 13}, texts::KeySeparatorLabel},
      {form->ComboBox2, form->Panel3, {232, 8, 41, 21}, ""},
      {form->Button1, form->Panel3, {7, 40, 89, 25}, texts::ActiveWindowButton},
      {form->Button2, form->Panel3, {102, 40, 83, 25}, texts::FreeSelectionButton},
      {form->Button3, form->Panel3, {189, 40, 83, 25}, texts::DesktopButton},
      {form->Button4, form->Panel2, {8, 8, 81, 25}, texts::SaveButton},
      {form->Button6, form->Panel2, {8, 40, 81, 25}, texts::ExitButton},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.widget->metaObject()->className() + std::string(" ") + std::string(e.caption));
    EXPECT_EQ(e.widget->parentWidget(), e.parent);
    EXPECT_EQ(In(e.widget), e.geometry);
    if (const auto* label = qobject_cast<const QLabel*>(e.widget)) {
      EXPECT_EQ(label->text().toStdString(), e.caption);
    }
    if (const auto* button = qobject_cast<const QPushButton*>(e.widget)) {
      EXPECT_EQ(button->text().toStdString(), e.caption);
    }
  }
  EXPECT_EQ(form->Image1->geometry(), QRect(0, 0, 9, 9));
  EXPECT_TRUE(form->Image1->ShownImage().isNull());
}

TEST_F(MainWindowTest, ListsStartWithTheirTextsAndNoItemSelected) {
  ASSERT_EQ(form->ComboBox1->count(), 2);
  EXPECT_EQ(form->ComboBox1->itemText(0), "ALT");
  EXPECT_EQ(form->ComboBox1->itemText(1), "CRTL");
  EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
  EXPECT_EQ(form->ComboBox1->currentText(), "CRTL");
  ASSERT_EQ(form->ComboBox2->count(), 26);
  EXPECT_EQ(form->ComboBox2->itemText(0), "A");
  EXPECT_EQ(form->ComboBox2->itemText(25), "Z");
  EXPECT_EQ(form->ComboBox2->currentIndex(), -1);
  EXPECT_EQ(form->ComboBox2->currentText(), "G");
  EXPECT_EQ(TakeCalls(), (Calls{"RegisterHotKey 1 2 71"}));
}

TEST_F(MainWindowTest, EveryCaptionFitsItsControl) {
  for (const auto* label : {form->Label1, form->Label2}) {
    const QFontMetrics metrics(label->font());
    EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width())
        << label->text().toStdString();
    EXPECT_LE(metrics.height(), label->height());
  }
  for (const auto* button :
       {form->Button1, form->Button2, form->Button3, form->Button4, form->Button6}) {
    EXPECT_LE(button->sizeHint().width(), button->width() + 8) << button->text().toStdString();
    EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->width() - 8);
  }
  // The chosen face must really be there, or the widths above mean nothing.
  EXPECT_EQ(QFontInfo(form->Label1->font()).family(), ControlFontFamily);
}

TEST_F(MainWindowTest, ColoursAreFixed) {
  EXPECT_EQ(form->palette().color(QPalette::Window), QColor(240, 240, 240));
  EXPECT_EQ(overlay->palette().color(QPalette::Window), QColor(240, 240, 240));
  EXPECT_EQ(clInfoBk, QColor(255, 255, 225));
}

TEST_F(MainWindowTest, TabOrderPutsSaveFirst) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  EXPECT_EQ(QApplication::focusWidget(), form->Button4);
  const QWidget* order[] = {form->Button6,   form->Button1,   form->Button2, form->Button3,
                            form->ComboBox1, form->ComboBox2, form->Button4};
  QWidget* w = form->Button4;
  for (const QWidget* next : order) {
    w = w->nextInFocusChain();
    while (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(form.get()) ||
           qobject_cast<QLineEdit*>(w) != nullptr) {
      w = w->nextInFocusChain();
    }
    EXPECT_EQ(w, next) << w->metaObject()->className();
  }
}

TEST_F(MainWindowTest, ResizingKeepsTheStripAndMovesOnlyTheScrollBox) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->resize(800, 600);
  EXPECT_EQ(In(form->Panel1), QRect(0, 524, 800, 76));
  EXPECT_EQ(In(form->Panel3), QRect(1, 1, 280, 74));
  EXPECT_EQ(In(form->Panel2), QRect(703, 1, 96, 74));
  EXPECT_EQ(In(form->ScrollBox1), QRect(0, 0, 800, 524));
  EXPECT_EQ(In(form->Button4), QRect(8, 8, 81, 25));
}

TEST_F(MainWindowTest, ScrollBarsFollowTheCaptureSize) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->GrabInto(*form->Image1, {0, 0, 1000, 700});
  QApplication::processEvents();
  EXPECT_EQ(form->Image1->size(), QSize(1000, 700));
  EXPECT_TRUE(form->ScrollBox1->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(form->ScrollBox1->verticalScrollBar()->isVisible());
  form->GrabInto(*form->Image1, {0, 0, 100, 50});
  QApplication::processEvents();
  EXPECT_EQ(form->Image1->size(), QSize(100, 50));
  EXPECT_FALSE(form->ScrollBox1->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(form->ScrollBox1->verticalScrollBar()->isVisible());
  // A zero size changes nothing.
  form->GrabInto(*form->Image1, {0, 0, 0, 50});
  EXPECT_EQ(form->Image1->ShownImage().size(), QSize(100, 50));
}

TEST_F(MainWindowTest, TypingIntoTheListsReassignsTheHotKey) {
  TakeCalls();
  struct Step {
    QComboBox* box;
    const char* keys;  // typed after selecting the whole text
    bool backspace;
    int index;
    const char* text;
    std::vector<std::string> calls;
  };
  // Letter first while no modifier is selected: Ctrl+G is removed, nothing registered.
  const Step steps[] = {
      {form->ComboBox2, "q", false, 16, "Q", {"UnregisterHotKey 1"}},
      {form->ComboBox1, "c", false, 1, "CRTL", {"UnregisterHotKey 1", "RegisterHotKey 1 2 81"}},
      {form->ComboBox1, "a", false, 0, "ALT", {"UnregisterHotKey 1", "RegisterHotKey 1 1 81"}},
      {form->ComboBox2, "7", false, -1, "7", {"UnregisterHotKey 1", "RegisterHotKey 1 1 64"}},
      {form->ComboBox2, "g", false, 6, "G", {"UnregisterHotKey 1", "RegisterHotKey 1 1 71"}},
      {form->ComboBox2, "", true, -1, "", {"UnregisterHotKey 1", "RegisterHotKey 1 1 64"}},
      {form->ComboBox1, "x", false, -1, "x", {"UnregisterHotKey 1"}},
  };
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  for (const auto& s : steps) {
    SCOPED_TRACE(s.keys);
    TakeCalls();
    s.box->setFocus();
    s.box->lineEdit()->selectAll();
    if (s.backspace) {
      QTest::keyClick(s.box->lineEdit(), Qt::Key_Backspace);
    } else {
      QTest::keyClicks(s.box->lineEdit(), s.keys);
    }
    EXPECT_EQ(s.box->currentIndex(), s.index);
    EXPECT_EQ(s.box->currentText().toStdString(), s.text);
    EXPECT_EQ(TakeCalls(), s.calls);
  }
  // "q" behind "G" begins no item.
  form->ComboBox2->lineEdit()->selectAll();
  QTest::keyClick(form->ComboBox2->lineEdit(), Qt::Key_G);
  form->ComboBox2->lineEdit()->end(false);
  TakeCalls();
  QTest::keyClick(form->ComboBox2->lineEdit(), Qt::Key_Q);
  EXPECT_EQ(form->ComboBox2->currentIndex(), -1);
  EXPECT_EQ(form->ComboBox2->currentText(), "Gq");
  EXPECT_EQ(TakeCalls(), (Calls{"UnregisterHotKey 1"}));
  EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, PickingAnItemReassignsEvenWhenUnchanged) {
  hotKey.HeldElsewhere.insert({MOD_CONTROL, 75});
  TakeCalls();
  form->ComboBox1->setCurrentIndex(1);
  emit form->ComboBox1->activated(1);
  form->ComboBox2->setCurrentIndex(10);
  emit form->ComboBox2->activated(10);
  EXPECT_EQ(messages, (std::vector<std::string>{"Unable to assign Ctrl-K as hotkey."}));
  form->ComboBox2->setCurrentIndex(6);
  emit form->ComboBox2->activated(6);
  emit form->ComboBox2->activated(6);
  EXPECT_EQ(TakeCalls(),
            (Calls{"UnregisterHotKey 1", "RegisterHotKey 1 2 64", "UnregisterHotKey 1",
                   "RegisterHotKey 1 2 75", "UnregisterHotKey 1", "RegisterHotKey 1 2 71",
                   "UnregisterHotKey 1", "RegisterHotKey 1 2 71"}));
}

TEST_F(MainWindowTest, ExitRemovesTheHotKeyAndDestructionRemovesItSilently) {
  form->show();
  TakeCalls();
  form->Button6->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(TakeCalls(), (Calls{"UnregisterHotKey 1"}));
  form.reset();
  EXPECT_EQ(TakeCalls(), (Calls{"UnregisterHotKey 1"}));
  EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, DesktopTimerTicksOnceAfterTheDelay) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  auto grabs = [this] {
    return std::count(screen.Calls.begin(), screen.Calls.end(), "CopyRect 0 0 1280 1024");
  };
  QElapsedTimer clock;
  clock.start();
  form->Button3->click();
  EXPECT_FALSE(form->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return grabs() > 0; }, 3000));
  EXPECT_GE(clock.elapsed(), TimerIntervalMs);
  QTest::qWait(300);
  EXPECT_EQ(grabs(), 1);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->Image1->size(), QSize(1280, 1024));
  EXPECT_EQ(form->Image1->ShownImage().pixel(3, 2), 0xFF000000u | screen.PatternPixel(3, 2));
}

// The capture view's menu: "Copy" (Ctrl+C in the window) and "Save...". There is nothing to
// copy before the first capture; after one, "Copy" puts it on the clipboard as PNG and BMP.
TEST_F(MainWindowTest, CopyOffersTheCaptureOnceThereIsOne) {
  const QList<QAction*> items = form->PopupMenu1->actions();
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0]->text().toStdString(), texts::CopyMenuItem);
  EXPECT_EQ(items[1]->text().toStdString(), texts::SaveMenuItem);
  EXPECT_EQ(items[2]->text().toStdString(), texts::CopyPathMenuItem);
  EXPECT_EQ(items[3]->text().toStdString(), texts::EditMenuItem);
  EXPECT_EQ(form->Copy1->shortcut(), QKeySequence(QKeySequence::Copy));
  EXPECT_FALSE(form->Copy1->isEnabled());
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->Button3->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Copy1->isEnabled(); }, 3000));
  form->Copy1->trigger();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat("image/png"));
  EXPECT_TRUE(data->hasFormat("image/bmp"));
  EXPECT_EQ(QImage::fromData(data->data("image/png"), "PNG").size(), QSize(1280, 1024));
}

// After a save, "Copy Path" offers the saved file's path (its URI and the path as text) for
// programs that paste a path; before one there is no path to copy.
TEST_F(MainWindowTest, CopyPathOffersTheFileOfTheLastSave) {
  EXPECT_FALSE(form->CopyPath1->isEnabled());
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->Button3->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Copy1->isEnabled(); }, 3000));
  EXPECT_FALSE(form->CopyPath1->isEnabled()) << "a capture is no saved file";
  test::TTempDir dir;
  const std::string saved = dir / "my shot.jpg";
  form->SaveJPG(saved);
  ASSERT_TRUE(form->CopyPath1->isEnabled());
  form->CopyPath1->trigger();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->data("text/uri-list").toStdString(),
            "file://" + dir.Path().string() + "/my%20shot.jpg\r\n");
  EXPECT_EQ(data->data("text/plain;charset=utf-8").toStdString(), saved);
  EXPECT_EQ(data->text().toStdString(), saved);
  EXPECT_FALSE(data->hasFormat("image/png")) << "the path, not the pixels";
}

TEST_F(MainWindowTest, EditOpensTheEditorOnceThereIsACaptureAndDoneKeepsItsPicture) {
  EXPECT_EQ(form->Edit1->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->Edit1Click();  // nothing to edit yet
  EXPECT_TRUE(form->Editor.isNull());
  EXPECT_FALSE(form->Edit1->isEnabled());
  form->Button3->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Edit1->isEnabled(); }, 3000));
  form->Edit1->trigger();
  ASSERT_FALSE(form->Editor.isNull());
  EXPECT_TRUE(form->Editor->DoneButton->isVisible());
  const TColor before = form->Image1->Picture().Bitmap().Pixel(15, 15);
  Mark box;
  box.Kind = mkRectangle;
  box.Style.Filled = true;
  box.Style.Color = 0xFF0000FF;
  box.Points = {{10, 10}, {40, 30}};
  form->Editor->View->Model().Add(box);
  QPointer<EditorWindow> editor = form->Editor;
  editor->DoneButton->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }, 3000));  // closed and gone
  EXPECT_NE(before, 0xFF0000U);
  EXPECT_EQ(form->Image1->Picture().Bitmap().Pixel(15, 15), 0xFF0000U);  // TColor: blue
  EXPECT_EQ(form->Image1->ShownImage().pixel(15, 15), 0xFF0000FFU);
}

TEST_F(MainWindowTest, AFailingGrabIsReportedOnceAndTheWindowComesBack) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  int copies = 0;
  screen.Pixels = [&copies](std::int32_t, std::int32_t) -> std::uint32_t {
    ++copies;
    throw EOutOfResources("Out of system resources");
  };
  form->Button3->click();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !messages.empty(); }, 3000));
  QTest::qWait(400);
  EXPECT_EQ(messages, (std::vector<std::string>{"error: Out of system resources"}));
  EXPECT_EQ(copies, 1);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindowTest, ExceptionsReachingTheEventLoopGoToTheErrorBox) {
  struct Thrower : QObject {
    bool event(QEvent*) override { throw std::runtime_error("disk full"); }
  } thrower;
  QEvent event(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
  RunGuarded([] { throw std::runtime_error("from the event filter"); });
  EXPECT_EQ(messages,
            (std::vector<std::string>{"error: disk full", "error: from the event filter"}));
}

TEST(OverlayDrawing, DottedRectangleAndOpaqueLabelOverTheCleanPicture) {
  const QRgb clean = qRgb(90, 120, 150);
  QImage picture(800, 600, QImage::Format_RGB32);
  picture.fill(clean);
  const QImage drawn = TForm2::DrawSelectionOn(picture, PlanSelectionDrawing(100, 100, 219, 179));
  const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
  // Lines at x = 99 and 219, y = 99 and 179: three dots, three gaps from each line's start.
  EXPECT_EQ(drawn.pixel(99, 99), black);
  EXPECT_EQ(drawn.pixel(101, 99), black);
  EXPECT_EQ(drawn.pixel(102, 99), white);
  EXPECT_EQ(drawn.pixel(99, 102), white);
  EXPECT_EQ(drawn.pixel(219, 179), black);
  EXPECT_EQ(drawn.pixel(216, 179), white);
  EXPECT_EQ(drawn.pixel(219, 176), white);
  // Each line leaves out its end point: two corners stay as they were.
  EXPECT_EQ(drawn.pixel(219, 99), clean);
  EXPECT_EQ(drawn.pixel(99, 179), clean);
  // Inside and outside the rectangle nothing changes.
  EXPECT_EQ(drawn.pixel(150, 140), clean);
  EXPECT_EQ(drawn.pixel(98, 98), clean);
  // The label "120, 80" at (224, 167) on clInfoBk, in black only: no antialiased greys.
  EXPECT_EQ(drawn.pixel(224, 167), clInfoBk.rgb());
  int ink = 0;
  for (int y = 167; y < 167 + 11; ++y) {
    for (int x = 224; x < 224 + 30; ++x) {
      const QRgb p = drawn.pixel(x, y);
      EXPECT_TRUE(p == black || p == clInfoBk.rgb()) << x << "," << y;
      ink += p == black;
    }
  }
  EXPECT_GT(ink, 20);
  EXPECT_EQ(drawn.pixel(223, 167), clean);
  // The clean picture itself is untouched.
  EXPECT_EQ(picture.pixel(99, 99), clean);
}

TEST(OverlayDrawing, DrawingBeyondTheFrozenPictureIsClipped) {
  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(Qt::gray);
  const QImage drawn = TForm2::DrawSelectionOn(picture, PlanSelectionDrawing(5, 5, 60, 60));
  EXPECT_EQ(drawn.size(), QSize(20, 20));
  EXPECT_EQ(drawn.pixel(4, 4), qRgb(0, 0, 0));
}

class OverlayTest : public MainWindowTest {
 protected:
  // "Free Selection", the hot key, then the freeze after the delay.
  void BringUpOverlay() {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->Button2->click();
    ASSERT_FALSE(form->isVisible());
    form->WMHotKey(HotKeyId);
    ASSERT_TRUE(QTest::qWaitFor([this] { return overlay->isVisible(); }, 3000));
    screen.Calls.clear();
  }
  void PressAt(int x, int y) {
    QTest::mousePress(overlay->Image1, Qt::LeftButton, {}, QPoint(x, y));
  }
  void MoveTo(int x, int y) { QTest::mouseMove(overlay->Image1, QPoint(x, y)); }
  void ReleaseAt(int x, int y) {
    QTest::mouseRelease(overlay->Image1, Qt::LeftButton, {}, QPoint(x, y));
  }
  bool Grabbed(const std::string& call) const {
    return std::find(screen.Calls.begin(), screen.Calls.end(), call) != screen.Calls.end();
  }
};

TEST_F(OverlayTest, CoversThePrimaryScreenWithTheFrozenPicture) {
  BringUpOverlay();
  // The back end's primary monitor, here the fake screen's one monitor.
  EXPECT_EQ(overlay->geometry(), QRect(0, 0, 1280, 1024));
  // The frozen picture is the whole monitor.
  EXPECT_EQ(overlay->Image1->ShownImage().size(), QSize(1280, 1024));
  EXPECT_EQ(overlay->Image2->ShownImage().size(), QSize(1280, 1024));
  EXPECT_FALSE(overlay->Image2->isVisible());
  EXPECT_EQ(overlay->windowTitle().toStdString(), texts::OverlayCaption);
  EXPECT_TRUE(overlay->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(OverlayTest, DragAndReleaseCaptureTheRectangleAndBringBackTheMainWindow) {
  BringUpOverlay();
  PressAt(219, 179);
  MoveTo(100, 100);
  EXPECT_NE(overlay->Image1->ShownImage().pixel(219, 179),
            overlay->Image2->ShownImage().pixel(219, 179));
  ReleaseAt(100, 100);
  EXPECT_TRUE(Grabbed("CopyRect 100 100 120 80"));
  EXPECT_FALSE(overlay->isVisible());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->Image1->ShownImage().size(), QSize(120, 80));
  // The overlay's picture is the clean one again.
  EXPECT_EQ(overlay->Image1->ShownImage(), overlay->Image2->ShownImage());
  EXPECT_FALSE(overlay->Selection().Selecting);
}

// A selection as the first capture lands in the main window like every capture, whether it is
// grabbed from the live screen or cut from the frozen picture: it is shown, and Copy and Edit
// work on it. Both paths give the same pixels.
TEST_F(OverlayTest, ASelectionAsTheFirstCaptureEnablesCopyOnEveryPath) {
  std::vector<QImage> shown;
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "live screen" : "frozen screen");
    // A new main window, so the selection is its first capture, with an overlay that knows
    // which screen the desktop has.
    overlay.reset();
    form = std::make_unique<TForm1>(backend);
    Form1 = form.get();
    TBackendCapabilities desktop;
    desktop.LiveScreen = live;
    overlay = std::make_unique<TForm2>(*form, desktop);
    Form2 = overlay.get();
    form->SetOverlay(*overlay);
    ASSERT_FALSE(form->Copy1->isEnabled());

    BringUpOverlay();
    PressAt(219, 179);
    ReleaseAt(100, 100);
    EXPECT_EQ(Grabbed("CopyRect 100 100 120 80"), live);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Image1->ShownImage().size(), QSize(120, 80));
    EXPECT_TRUE(form->Copy1->isEnabled());
    EXPECT_TRUE(form->Edit1->isEnabled());
    shown.push_back(form->Image1->ShownImage());
  }
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], shown[1]);
}

TEST_F(OverlayTest, EscapeAndCloseEndTheSelectionWithoutCapture) {
  for (const bool useEscape : {true, false}) {
    SCOPED_TRACE(useEscape ? "Escape" : "close");
    BringUpOverlay();
    PressAt(10, 10);
    MoveTo(50, 50);
    if (useEscape) {
      QTest::keyClick(overlay.get(), Qt::Key_Escape);
    } else {
      overlay->close();
    }
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(screen.Calls.empty());
    EXPECT_FALSE(overlay->Selection().Selecting);
  }
}

}  // namespace
}  // namespace snapdeck

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  snapdeck::TApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
