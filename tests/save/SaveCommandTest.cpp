// The save command's flow through a scripted dialog: which writer runs, under which name, and
// what the dialog keeps between openings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/Exception.h"
#include "platform/Picture.h"
#include "save/PictureWriters.h"
#include "save/SaveCommand.h"
#include "tests/save/CaptureFixtures.h"
#include "tests/support/ExceptionText.h"

namespace snapdeck {
namespace {

namespace fs = std::filesystem;

// A save dialog driven by a script: each opening runs one step of the script, which plays the
// user (select a type, type a name) and confirms or cancels. It behaves like the real one: the
// name box starts with the stored name, a type change is reported only when the number
// changes, and a name typed without a "." gets the default extension appended on confirm.
class TScriptedDialog : public ISaveDialog {
 public:
  using TStep = std::function<bool(TScriptedDialog&)>;

  explicit TScriptedDialog(std::string folder) : folder_(std::move(folder)) {}

  void Then(TStep step) { script_.push_back(std::move(step)); }

  bool Execute() override {
    open_ = true;
    const std::string start = ISaveDialog::FileName();
    const std::size_t slash = start.rfind('/');
    if (slash != std::string::npos) {
      shownFolder_ = start.substr(0, slash);
      box_ = start.substr(slash + 1);
    } else {
      shownFolder_ = folder_;
      box_ = start;
    }
    selected_ = ISaveDialog::FilterIndex();
    ShownBoxes.push_back(box_);
    ShownTypes.push_back(selected_);
    TStep step = std::move(script_.front());
    script_.pop_front();
    const bool confirmed = step(*this);
    open_ = false;
    return confirmed;
  }

  std::string FileName() const override {
    return open_ ? shownFolder_ + "/" + box_ : ISaveDialog::FileName();
  }
  int FilterIndex() const override { return open_ ? selected_ : ISaveDialog::FilterIndex(); }

  bool ConfirmOverwrite(const std::string& path) override {
    Questions.push_back(path);
    return AnswerYes;
  }

  // The user's actions inside an open dialog.
  void SelectType(int index) {
    const bool changed = index != selected_;
    selected_ = index;
    if (changed && OnTypeChange) OnTypeChange();
  }
  void TypeName(std::string text) { box_ = std::move(text); }
  bool Confirm() {
    std::string name = box_;
    if (name.find('.') == std::string::npos) name += "." + DefaultExt();
    StoreConfirmed(shownFolder_ + "/" + name, selected_);
    return true;
  }

  std::vector<std::string> ShownBoxes;
  std::vector<int> ShownTypes;
  std::vector<std::string> Questions;
  bool AnswerYes = true;

 private:
  std::string folder_;
  std::string shownFolder_;
  std::string box_;
  int selected_ = 1;
  bool open_ = false;
  std::deque<TStep> script_;
};

class TRecordingWriters : public IImageWriters {
 public:
  void Save(TSaveType type, const std::string& target) override {
    Record(std::string(SaveTypeInfo(type).Ext) + " " + target);
  }
  std::vector<std::string> Calls;
  bool Fail = false;

 private:
  void Record(std::string call) {
    Calls.push_back(std::move(call));
    if (Fail) throw Exception("Cannot create file x");
  }
};

class SaveCommandTest : public ::testing::Test {
 protected:
  const std::string Dir = "/home/ann/Pictures";
  TScriptedDialog Dialog{Dir};
  TRecordingWriters Writers;
  SaveCommand Command{Dialog, Writers};
};

TEST_F(SaveCommandTest, GivesTheDialogItsSettings) {
  EXPECT_EQ(Dialog.Filter(), "JPEG File|*.jpg|BMP File|*.bmp|GIF File|*.gif|PNG File|*.png");
  EXPECT_EQ(Dialog.DefaultExt(), "jpg");
  EXPECT_EQ(Dialog.FileName(), "screenshot");
  EXPECT_EQ(Dialog.FilterIndex(), 1);
  EXPECT_EQ(Dialog.Options(), ofOverwritePrompt | ofHideReadOnly | ofEnableSizing);
}

TEST_F(SaveCommandTest, FirstSaveWritesJpegWhateverExtensionWasTyped) {
  Dialog.Then([](TScriptedDialog& d) { return d.Confirm(); });
  Dialog.Then([](TScriptedDialog& d) {
    d.TypeName("shot.old.png");
    return d.Confirm();
  });
  Command.Button4Click();
  Command.Button4Click();
  EXPECT_THAT(Dialog.ShownBoxes, ::testing::ElementsAre("screenshot", "screenshot.jpg"));
  EXPECT_THAT(Writers.Calls,
              ::testing::ElementsAre("jpg " + Dir + "/screenshot.jpg", "jpg " + Dir + "/shot.jpg"));
  // FileName keeps the returned path, not the target name.
  EXPECT_EQ(Dialog.FileName(), Dir + "/shot.old.png");
}

TEST_F(SaveCommandTest, TheTypeChosenDecidesWriterAndExtension) {
  Dialog.Then([](TScriptedDialog& d) {
    d.SelectType(2);
    d.TypeName("shot.jpg");
    return d.Confirm();
  });
  Dialog.Then([](TScriptedDialog& d) {
    d.SelectType(3);
    return d.Confirm();
  });
  Dialog.Then([](TScriptedDialog& d) {
    d.SelectType(4);
    return d.Confirm();
  });
  Command.Button4Click();
  Command.Button4Click();
  EXPECT_THAT(Writers.Calls,
              ::testing::ElementsAre("bmp " + Dir + "/shot.bmp", "gif " + Dir + "/shot.gif"));
  // The box kept showing "shot.jpg" after the type change, so that is the returned path.
  EXPECT_EQ(Dialog.FileName(), Dir + "/shot.jpg");
  EXPECT_EQ(Dialog.FilterIndex(), 3);
  EXPECT_EQ(Dialog.DefaultExt(), "gif");
  Command.Button4Click();
  EXPECT_EQ(Writers.Calls.back(), "png " + Dir + "/shot.png");
  EXPECT_EQ(Dialog.DefaultExt(), "png");
}

TEST_F(SaveCommandTest, CancelWritesNothingButKeepsTheTypeChange) {
  Dialog.Then([](TScriptedDialog& d) {
    d.SelectType(3);
    return false;
  });
  Dialog.Then([](TScriptedDialog& d) { return d.Confirm(); });
  Command.Button4Click();
  EXPECT_TRUE(Writers.Calls.empty());
  EXPECT_EQ(Dialog.DefaultExt(), "gif");
  EXPECT_EQ(Dialog.FilterIndex(), 1);

  // Reopened on "JPEG File" with the name re-derived for GIF; confirming writes GIF.
  Command.Button4Click();
  EXPECT_THAT(Dialog.ShownTypes, ::testing::ElementsAre(1, 1));
  EXPECT_EQ(Dialog.ShownBoxes[1], "screenshot.gif");
  EXPECT_THAT(Writers.Calls, ::testing::ElementsAre("gif " + Dir + "/screenshot.gif"));
}

TEST_F(SaveCommandTest, TypeChangeWithAnEmptyNameBoxNamesAFileInTheFolder) {
  Dialog.Then([](TScriptedDialog& d) {
    d.TypeName("");
    d.SelectType(2);
    return false;
  });
  Command.Button4Click();
  EXPECT_EQ(Dialog.FileName(), Dir + "/.bmp");
}

TEST_F(SaveCommandTest, WriterFailureLeavesTheClickAndKeepsTheConfirmedSettings) {
  Writers.Fail = true;
  Dialog.Then([](TScriptedDialog& d) {
    d.SelectType(2);
    d.TypeName("a.b.c");
    return d.Confirm();
  });
  EXPECT_THROW(Command.Button4Click(), Exception);
  EXPECT_EQ(Dialog.FileName(), Dir + "/a.b.c");
  EXPECT_EQ(Dialog.FilterIndex(), 2);
}

// The overwrite question of the dialog concerns the confirmed name; a target name that
// differs from it and exists is asked about too.
TEST(SaveCommandOverwrite, AsksAgainForAnExistingTargetThatDiffersFromTheConfirmedName) {
  const test::TTempDir dir;
  std::ofstream(dir / "shot.bmp") << "old";

  struct TCase {
    const char* Typed;
    bool Answer;
    std::vector<std::string> Questions;
    std::vector<std::string> Calls;
  };
  const std::string d = dir.Path().string();
  const TCase cases[] = {
      {"shot.jpg", false, {d + "/shot.bmp"}, {}},
      {"shot.jpg", true, {d + "/shot.bmp"}, {"bmp " + d + "/shot.bmp"}},
      // Same name as confirmed: the dialog asked already.
      {"shot.bmp", false, {}, {"bmp " + d + "/shot.bmp"}},
      // A different target that does not exist needs no question.
      {"new.jpg", false, {}, {"bmp " + d + "/new.bmp"}},
  };
  for (const TCase& c : cases) {
    TScriptedDialog dialog(d);
    TRecordingWriters writers;
    SaveCommand command(dialog, writers);
    dialog.AnswerYes = c.Answer;
    dialog.Then([&](TScriptedDialog& open) {
      open.SelectType(2);
      open.TypeName(c.Typed);
      return open.Confirm();
    });
    command.Button4Click();
    EXPECT_EQ(dialog.Questions, c.Questions) << c.Typed;
    EXPECT_EQ(writers.Calls, c.Calls) << c.Typed;
  }
}

// The command with the real writers over the image view's picture: before any capture, then
// with one.
TEST(SaveCommandWithPicture, WritesWhatThePictureHolds) {
  test::TTempDir dir;
  const std::string d = dir.Path().string();
  TPicture picture;
  TScriptedDialog dialog(d);
  PictureWriters writers(picture);
  SaveCommand command(dialog, writers);
  auto saveAs = [&](int type, std::string name) {
    dialog.Then([type, name](TScriptedDialog& open) {
      open.SelectType(type);
      open.TypeName(name);
      return open.Confirm();
    });
    command.Button4Click();
  };

  // Before any capture each type says so and writes nothing (not the empty files of the
  // writers themselves).
  EXPECT_THROW_TEXT(saveAs(2, "none.bmp"), EInvalidGraphic, "There is no picture to save as BMP");
  EXPECT_THROW_TEXT(saveAs(1, "empty.png"), EInvalidGraphic, "There is no picture to save as JPEG");
  EXPECT_THROW_TEXT(saveAs(3, "empty"), EInvalidGraphic, "There is no picture to save as GIF");
  EXPECT_THROW_TEXT(saveAs(4, "empty"), EInvalidGraphic, "There is no picture to save as PNG");
  EXPECT_TRUE(dir.Names().empty());

  picture.SetGraphic(test::MakeCapture(32, test::MakeTestImage(9, 4, 1)));
  saveAs(1, "shot.old.bmp");
  const std::vector<std::uint8_t> jpeg = test::ReadFileBytes(d + "/shot.jpg");
  ASSERT_GE(jpeg.size(), 2u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  saveAs(2, "shot");
  EXPECT_EQ(fs::file_size(d + "/shot.bmp"), 54u + 9 * 4 * 4);
  saveAs(4, "shot");
  const std::vector<std::uint8_t> png = test::ReadFileBytes(d + "/shot.png");
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}

}  // namespace
}  // namespace snapdeck
