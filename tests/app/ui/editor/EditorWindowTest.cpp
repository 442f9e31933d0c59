// The editor's window under Qt's offscreen platform: the toolbar reaches every tool and option
// by name, key and Tab; the mouse and the keys draw, select, move, resize and remove marks; the
// ways out hand over the right picture.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "app/ui/Application.h"
#include "app/ui/MessageBoxes.h"
#include "app/ui/editor/EditorTexts.h"
#include "app/ui/editor/EditorWindow.h"
#include "platform/Bitmap.h"

namespace snapdeck {
namespace {

std::unique_ptr<TBitmap> GreyCapture(int Width, int Height) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(Width, Height);
  for (int y = 0; y < Height; ++y) {
    auto row = bitmap->ScanLine(y);
    for (std::size_t i = 0; i < std::size_t(Width) * 4; ++i) row[i] = i % 4 == 3 ? 0 : 0x80;
  }
  return bitmap;
}

class EditorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MarkStyle style;
    style.Width = 3;
    SessionStyle() = style;
    capture_ = GreyCapture(400, 300);
    window_ = std::make_unique<EditorWindow>(*capture_);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  EditorView& View() { return *window_->View; }
  const std::vector<Mark>& Marks() { return View().Model().Marks(); }
  void Drag(QPoint From, QPoint To) {
    QTest::mousePress(&View(), Qt::LeftButton, {}, From);
    QTest::mouseMove(&View(), (From + To) / 2);
    QTest::mouseMove(&View(), To);
    QTest::mouseRelease(&View(), Qt::LeftButton, {}, To);
  }
  void Key(int K, Qt::KeyboardModifiers Modifiers = {}) {
    QTest::keyClick(window_->focusWidget(), Qt::Key(K), Modifiers);
  }

  std::unique_ptr<TBitmap> capture_;
  std::unique_ptr<EditorWindow> window_;
};

TEST_F(EditorWindowTest, EveryControlHasANameATipAndAPlaceInTheTabOrder) {
  // Undo and Redo take part once they can do something.
  Mark line;
  line.Kind = mkLine;
  line.Points = {{1, 1}, {9, 9}};
  View().Model().Add(line);
  View().Model().Add(line);
  View().Model().Undo();
  // Tab from the first tool on, as a user goes through the window.
  window_->ToolButtons[0]->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> seen = {QApplication::focusWidget()};
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    // A spin box's line edit stands for its box.
    if (now->parentWidget() != nullptr && now->parentWidget()->focusProxy() == now) {
      now = now->parentWidget();
    }
    if (now == seen.front()) break;
    seen.push_back(now);
  }
  // The tools in toolbar order, each with its key in the tip, come first.
  for (std::size_t i = 0; i < texts::EditorTools.size(); ++i) {
    ASSERT_EQ(seen[i], window_->ToolButtons[i]) << i;
    EXPECT_EQ(seen[i]->accessibleName().toStdString(), texts::EditorTools[i].Name);
    EXPECT_TRUE(seen[i]->toolTip().endsWith(QStringLiteral("(%1)").arg(texts::EditorTools[i].Key)))
        << seen[i]->toolTip().toStdString();
  }
  const std::vector<QWidget*> rest = {
      window_->ColourButton, window_->WidthBox,      window_->FontSizeBox,
      window_->FilledBox,    window_->BackingBox,    window_->UndoButton,
      window_->RedoButton,   window_->ZoomOutButton, window_->ActualSizeButton,
      window_->ZoomInButton, window_->SaveButton,    window_->CopyButton,
      window_->CancelButton, window_->View};  // Done is hidden without its handler
  ASSERT_GE(seen.size(), texts::EditorTools.size() + rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    EXPECT_EQ(seen[texts::EditorTools.size() + i], rest[i]) << i;
    EXPECT_FALSE(rest[i]->accessibleName().isEmpty()) << i;
    EXPECT_FALSE(rest[i]->toolTip().isEmpty() && rest[i] != window_->View) << i;
  }
  EXPECT_TRUE(window_->SaveButton->toolTip().contains(QStringLiteral("Ctrl+S")));
}

TEST_F(EditorWindowTest, KeysChooseTools) {
  for (std::size_t i = 0; i < texts::EditorTools.size(); ++i) {
    Key(texts::EditorTools[i].Key);
    EXPECT_EQ(View().Tool(), EditorTool(i)) << texts::EditorTools[i].Name;
    EXPECT_TRUE(window_->ToolButtons[i]->isChecked());
  }
}

TEST_F(EditorWindowTest, DrawSelectMoveResizeRemoveAndUndo) {
  Key('R');
  Drag({20, 30}, {120, 90});
  ASSERT_EQ(Marks().size(), 1U);
  EXPECT_EQ(ShapeBox(Marks()[0]), (TRect{20, 30, 120, 90}));
  EXPECT_EQ(View().Model().Selected(), Marks()[0].Id);
  // Drawn into the picture: the frame's top-left pixel has the mark's colour.
  EXPECT_EQ(View().Composite().pixel(20, 30), QColor::fromRgba(SessionStyle().Color).rgb());

  // Dragging the selected mark moves it; its bottom-right handle resizes it.
  Drag({70, 60}, {80, 70});
  EXPECT_EQ(ShapeBox(Marks()[0]), (TRect{30, 40, 130, 100}));
  Drag({130, 100}, {150, 110});
  EXPECT_EQ(ShapeBox(Marks()[0]), (TRect{30, 40, 150, 110}));
  // Keys: arrows move by 1, with Shift by 10; Ctrl resizes.
  Key(Qt::Key_Right);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  Key(Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(ShapeBox(Marks()[0]), (TRect{31, 50, 150, 120}));
  Key(Qt::Key_Delete);
  EXPECT_TRUE(Marks().empty());
  EXPECT_EQ(View().Composite().pixel(31, 50), qRgb(0x80, 0x80, 0x80));
  // Undo brings every step back in turn.
  Key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(Marks().size(), 1U);
  for (int i = 0; i < 5; ++i) window_->UndoButton->click();
  EXPECT_EQ(ShapeBox(Marks()[0]), (TRect{20, 30, 120, 90}));
  Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ShapeBox(Marks()[0]), (TRect{30, 40, 130, 100}));
}

TEST_F(EditorWindowTest, ToolbarOptionsRestyleTheSelectedMarkAndStayForTheSession) {
  Key('L');
  Drag({10, 10}, {200, 10});
  window_->WidthBox->setValue(9);
  EXPECT_EQ(Marks()[0].Style.Width, 9);
  EXPECT_EQ(SessionStyle().Width, 9);
  window_->FilledBox->setChecked(true);
  EXPECT_TRUE(Marks()[0].Style.Filled);
  // A new window starts with the options of the last one.
  EditorWindow another(*capture_);
  EXPECT_EQ(another.WidthBox->value(), 9);
  EXPECT_TRUE(another.FilledBox->isChecked());
}

TEST_F(EditorWindowTest, TheKeyboardAloneAddsTextsCountersAndCrops) {
  View().AskText = [](const std::string&) { return std::optional<std::string>("Step"); };
  View().setFocus();
  Key('T');
  Key(Qt::Key_Return);
  ASSERT_EQ(Marks().size(), 1U);
  EXPECT_EQ(Marks()[0].Text, "Step");
  Key('N');
  Key(Qt::Key_Return);
  Key(Qt::Key_Return);
  ASSERT_EQ(Marks().size(), 3U);
  EXPECT_EQ(Marks()[2].Number, 2);
  // Page Down and Page Up go through the marks; Enter edits a text with the select tool.
  Key('V');
  Key(Qt::Key_PageDown);
  EXPECT_EQ(View().Model().Selected(), Marks()[0].Id);
  Key(Qt::Key_PageUp);
  EXPECT_EQ(View().Model().Selected(), Marks()[2].Id);
  Key(Qt::Key_PageUp);
  Key(Qt::Key_PageUp);
  View().AskText = [](const std::string& now) { return std::optional<std::string>(now + "!"); };
  Key(Qt::Key_Return);
  EXPECT_EQ(Marks()[0].Text, "Step!");
  // Crop to the selected mark's box, then undo it.
  Key('R');
  Key(Qt::Key_Return);
  const TRect box = ShapeBox(Marks().back());
  Key('C');
  Key(Qt::Key_Return);
  EXPECT_EQ(View().Model().Crop(), box);
  EXPECT_EQ(View().Composite().size(), QSize(box.Width(), box.Height()));
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(View().Composite().size(), QSize(400, 300));
}

TEST_F(EditorWindowTest, ZoomKeepsOneCapturePixelPerDevicePixelAtOneToOne) {
  EXPECT_EQ(View().size(), QSize(400, 300));
  Key(Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(View().size(), QSize(500, 375));
  QWheelEvent wheel(QPointF(10, 10), View().mapToGlobal(QPointF(10, 10)), {}, {0, 120},
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&View(), &wheel);
  EXPECT_GT(View().width(), 500);
  Key(Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(View().size(), QSize(400, 300));
  // At a zoom the mouse still lands on capture pixels.
  View().SetZoom(2.0);
  Key('R');
  Drag({40, 60}, {100, 160});
  EXPECT_EQ(ShapeBox(Marks()[0]), (TRect{20, 30, 50, 80}));
}

TEST_F(EditorWindowTest, WaysOut) {
  int saves = 0, cancels = 0;
  std::unique_ptr<TBitmap> saved;
  window_->OnSave = [&](std::unique_ptr<TBitmap> b) {
    ++saves;
    saved = std::move(b);
    return true;
  };
  window_->OnCancel = [&] { ++cancels; };
  // With no marks the picture handed over is the capture itself.
  Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(saves, 1);
  EXPECT_EQ(saved->ConstScanLine(0).data(), capture_->ConstScanLine(0).data());
  EXPECT_FALSE(window_->isVisible());
  window_->close();  // closing after a save is no cancel
  EXPECT_EQ(cancels, 0);

  EditorWindow second(*capture_);
  std::unique_ptr<TBitmap> done;
  second.OnDone = [&](std::unique_ptr<TBitmap> b) { done = std::move(b); };
  second.OnCancel = [&] { ++cancels; };
  second.show();
  second.View->SetTool(etRectangle);
  QTest::mousePress(second.View, Qt::LeftButton, {}, {5, 5});
  QTest::mouseMove(second.View, {50, 50});
  QTest::mouseRelease(second.View, Qt::LeftButton, {}, {50, 50});
  EXPECT_TRUE(second.DoneButton->isVisible());
  second.DoneButton->click();
  ASSERT_NE(done, nullptr);
  EXPECT_NE(done->ConstScanLine(0).data(), capture_->ConstScanLine(0).data());
  EXPECT_NE(done->Pixel(5, 5), capture_->Pixel(5, 5));
  EXPECT_EQ(done->Pixel(200, 200), capture_->Pixel(200, 200));

  EditorWindow third(*capture_);
  third.OnCancel = [&] { ++cancels; };
  third.show();
  third.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&third));
  QTest::keyClick(third.View, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  third.close();
  EXPECT_EQ(cancels, 1);
}

}  // namespace
}  // namespace snapdeck

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  snapdeck::TApplication app(argc, argv);
  snapdeck::SetMessageSink([](snapdeck::TMessageKind, const QString& text) {
    ADD_FAILURE() << "message: " << text.toStdString();
  });
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
