// The Qt adapter of the save dialog under the offscreen platform, driven as a user would: the
// tests wait for the modal dialog, pick types in its list, type into its name box and
// confirm or cancel; the save command runs on top with recording writers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "app/ui/QtSaveDialog.h"
#include "save/SaveCommand.h"
#include "tests/save/TestFiles.h"

namespace snapdeck {
namespace {

using snapdeck::test::TTempDir;

class TQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "QtSaveDialogTest";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

// Runs Act on the first modal widget of type T once it is shown.
template <typename T>
void WhenShown(std::function<void(T&)> act) {
  QTimer::singleShot(0, [act] {
    if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
      act(*widget);
    } else {
      WhenShown<T>(act);
    }
  });
}

void SelectType(QFileDialog& dialog, int index) {
  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  types->setCurrentIndex(index - 1);
  // What the combo box emits when the user picks an entry.
  emit types->activated(index - 1);
  emit types->textActivated(types->itemText(index - 1));
}

QLineEdit& NameBox(QFileDialog& dialog) {
  auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (box == nullptr) throw std::runtime_error("no name box");
  return *box;
}

// Presses the dialog's Save button, as the user would.
void Confirm(QFileDialog& dialog) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  QPushButton* save = buttons->button(QDialogButtonBox::Save);
  ASSERT_NE(save, nullptr);
  save->click();
}

class TRecordingWriters : public IImageWriters {
 public:
  void Save(TSaveType type, const std::string& target) override {
    Calls.push_back(std::string(SaveTypeInfo(type).Ext) + " " + target);
  }
  std::vector<std::string> Calls;
};

class QtSaveDialogTest : public ::testing::Test {
 protected:
  QtSaveDialogTest() { Dialog.SetFileName(Dir / "screenshot"); }
  TTempDir Dir;
  std::string D = Dir.Path().string();
  QtSaveDialog Dialog;
  TRecordingWriters Writers;
  SaveCommand Command{Dialog, Writers};
};

TEST(ToQtNameFilters, TurnsLabelPatternPairsIntoQtFilters) {
  EXPECT_EQ(ToQtNameFilters(kSavePicFilter), QStringList({"JPEG File (*.jpg)", "BMP File (*.bmp)",
                                                          "GIF File (*.gif)", "PNG File (*.png)"}));
  EXPECT_EQ(ToQtNameFilters("A|*.a|B"), QStringList({"A (*.a)"}));
  EXPECT_TRUE(ToQtNameFilters("").isEmpty());
}

TEST_F(QtSaveDialogTest, OpensQtsOwnDialogWithTheStoredSettings) {
  Dialog.SetFileName("screenshot");
  Dialog.SetFileName(D + "/screenshot");
  WhenShown<QFileDialog>([&](QFileDialog& d) {
    EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(d.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(d.selectedNameFilter(), "JPEG File (*.jpg)");
    EXPECT_EQ(d.defaultSuffix(), "jpg");
    EXPECT_EQ(NameBox(d).text(), "screenshot");
    EXPECT_EQ(Dialog.FileName(), D + "/screenshot");
    Confirm(d);
  });
  Command.Button4Click();
  // Qt's default suffix completed the confirmed name.
  EXPECT_EQ(Dialog.FileName(), D + "/screenshot.jpg");
  EXPECT_THAT(Writers.Calls, ::testing::ElementsAre("jpg " + D + "/screenshot.jpg"));
}

TEST_F(QtSaveDialogTest, TypeChangeFiresOnceAndTheDefaultSuffixFollows) {
  int changes = 0;
  std::function<void()> command = Dialog.OnTypeChange;
  Dialog.OnTypeChange = [&] {
    ++changes;
    command();
  };
  WhenShown<QFileDialog>([&](QFileDialog& d) {
    SelectType(d, 2);
    SelectType(d, 2);  // a re-selection of the same type is no change
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Dialog.FilterIndex(), 2);
    EXPECT_EQ(d.defaultSuffix(), "bmp");
    NameBox(d).setText("shot.jpg");
    SelectType(d, 3);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(d.defaultSuffix(), "gif");
    Confirm(d);
  });
  Command.Button4Click();
  EXPECT_EQ(Dialog.FilterIndex(), 3);
  EXPECT_EQ(Dialog.DefaultExt(), "gif");
  ASSERT_EQ(Writers.Calls.size(), 1u);
  EXPECT_EQ(Writers.Calls[0], "gif " + D + "/shot.gif");
}

TEST_F(QtSaveDialogTest, CancelAfterATypeChangeThenConfirmWritesTheNewType) {
  WhenShown<QFileDialog>([&](QFileDialog& d) {
    SelectType(d, 3);
    d.reject();
  });
  Command.Button4Click();
  EXPECT_TRUE(Writers.Calls.empty());
  EXPECT_EQ(Dialog.FilterIndex(), 1);
  EXPECT_EQ(Dialog.FileName(), D + "/screenshot.gif");

  WhenShown<QFileDialog>([&](QFileDialog& d) {
    EXPECT_EQ(d.selectedNameFilter(), "JPEG File (*.jpg)");
    EXPECT_EQ(NameBox(d).text(), "screenshot.gif");
    Confirm(d);
  });
  Command.Button4Click();
  EXPECT_THAT(Writers.Calls, ::testing::ElementsAre("gif " + D + "/screenshot.gif"));
}

TEST_F(QtSaveDialogTest, EmptyNameBoxNamesAFileInTheShownFolderAndCannotBeConfirmed) {
  WhenShown<QFileDialog>([&](QFileDialog& d) {
    NameBox(d).clear();
    EXPECT_EQ(Dialog.FileName(), D + "/");
    SelectType(d, 2);
    Confirm(d);  // Qt refuses an empty name and stays open
    EXPECT_TRUE(d.isVisible());
    d.reject();
  });
  Command.Button4Click();
  EXPECT_EQ(Dialog.FileName(), D + "/.bmp");
  EXPECT_TRUE(Writers.Calls.empty());
}

TEST(QtSaveDialogOverwrite, AsksAboutAnExistingTargetThatDiffersFromTheConfirmedName) {
  for (const auto button : {QMessageBox::No, QMessageBox::Yes}) {
    TTempDir dir;
    const std::string d = dir.Path().string();
    test::WriteFileBytes(dir / "shot.bmp", {1, 2, 3});
    QtSaveDialog dialog;
    TRecordingWriters writers;
    SaveCommand command(dialog, writers);
    dialog.SetFileName(d + "/screenshot");
    WhenShown<QFileDialog>([&](QFileDialog& open) {
      SelectType(open, 2);
      NameBox(open).setText("shot.jpg");
      WhenShown<QMessageBox>([&, button](QMessageBox& box) {
        EXPECT_EQ(box.text().toStdString(),
                  d + "/shot.bmp already exists.\nDo you want to replace it?");
        box.button(button)->click();
      });
      Confirm(open);
    });
    command.Button4Click();
    if (button == QMessageBox::No) {
      EXPECT_TRUE(writers.Calls.empty());
    } else {
      EXPECT_THAT(writers.Calls, ::testing::ElementsAre("bmp " + d + "/shot.bmp"));
    }
  }
}

}  // namespace
}  // namespace snapdeck
