// Names the user does not type: the pictures folder from the user directories, strftime
// sequences in a name, and the names of the capture's time that never replace a file.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <stdexcept>

#include "app/capture/CaptureFileName.h"
#include "tests/support/TempDir.h"

namespace snapdeck {
namespace {

namespace fs = std::filesystem;

EnvironmentLookup Environment(std::map<std::string, std::string> values) {
  return [values](const char* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

std::tm Time(int year, int month, int day, int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  time.tm_wday = 6;  // 2027-01-02 is a Saturday
  return time;
}

TEST(CaptureFileName, PicturesFolderFromTheUserDirectories) {
  test::TTempDir dir;
  const std::string home = dir.Path().string();
  const struct {
    const char* lines;  // of ~/.config/user-dirs.dirs; nullptr: no such file
    const char* expected;
  } cases[] = {
      {nullptr, "/Pictures"},
      {"# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/Bilder"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"/srv/shots\"\n", "=/srv/shots"},
      {"XDG_PICTURES_DIR=\"$HOME/My \\\"Shots\\\"\"\n", "/My \"Shots\""},
      {"XDG_PICTURES_DIR=\"$HOME\"\n", ""},
      // Neither $HOME/... nor absolute, commented out, unclosed, another variable: ignored.
      {"XDG_PICTURES_DIR=\"Shots\"\n", "/Pictures"},
      {"#XDG_PICTURES_DIR=\"$HOME/Shots\"\n", "/Pictures"},
      {"XDG_PICTURES_DIR=\"$HOME/Shots\n", "/Pictures"},
      {"XDG_PICTURES_DIR=\"$HOMEX/Shots\"\n", "/Pictures"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines == nullptr ? "no file" : c.lines);
    fs::remove_all(dir.Path() / ".config");
    if (c.lines != nullptr) {
      fs::create_directories(dir.Path() / ".config");
      std::ofstream(dir.Path() / ".config" / "user-dirs.dirs") << c.lines;
    }
    const std::string expected(c.expected);
    EXPECT_EQ(PicturesFolder(Environment({{"HOME", home}})).string(),
              expected.front() == '=' ? expected.substr(1) : home + expected);
  }

  // XDG_CONFIG_HOME moves the file, unless it is relative.
  fs::create_directories(dir.Path() / "elsewhere");
  std::ofstream(dir.Path() / "elsewhere" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"/else\"\n";
  EXPECT_EQ(PicturesFolder(Environment({{"HOME", home}, {"XDG_CONFIG_HOME", dir / "elsewhere"}})),
            fs::path("/else"));
  EXPECT_EQ(PicturesFolder(Environment({{"HOME", home}, {"XDG_CONFIG_HOME", "elsewhere"}})),
            dir.Path() / "Pictures");
  EXPECT_THROW(PicturesFolder(Environment({})), std::runtime_error);
}

TEST(CaptureFileName, StrftimeSequencesAreExpandedWithinTheirFolder) {
  const std::tm time = Time(2027, 1, 2, 3, 4, 5);
  const struct {
    const char* file;
    const char* expected;
  } cases[] = {
      {"%Y%m%d-%H%M%S.jpg", "20270102-030405.jpg"},
      {"shot.png", "shot.png"},
      {"100%%-%a.png", "100%-Sat.png"},
      {"%-d.%_m.%Ey.png", "2. 1.27.png"},
      {"shots/%Y/%F.png", "shots/2027/2027-01-02.png"},
      // A sequence whose text holds a slash stays one name.
      {"%D.png", "01-02-27.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandFileName(c.file, time), c.expected) << c.file;

  const struct {
    const char* file;
    const char* error;
  } refused[] = {
      {"%Q.png", "\"%Q\" in the file name is no strftime sequence (%% writes a percent sign)"},
      {"50%", "\"%\" in the file name is no strftime sequence (%% writes a percent sign)"},
      {"a%n.png", "\"%n\" in the file name is no strftime sequence (%% writes a percent sign)"},
      {"a%\n.png",
       "\"%\\x0a\" in the file name is no strftime sequence (%% writes a percent sign)"},
      {"%_5", "\"%_5\" in the file name is no strftime sequence (%% writes a percent sign)"},
  };
  for (const auto& c : refused) {
    try {
      ExpandFileName(c.file, time);
      ADD_FAILURE() << c.file << " was taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(CaptureFileName, NamesOfTheSameSecondTakeTheNextNumberAndReplaceNothing) {
  test::TTempDir dir;
  const fs::path folder = dir.Path() / "new" / "Pictures";
  const std::tm time = Time(2027, 1, 2, 3, 4, 5);
  EXPECT_EQ(ReserveCaptureName(folder, time), folder / "Snapdeck_2027-01-02_03-04-05.png");
  // A file or a dangling link of the name keeps it.
  fs::create_symlink("nowhere", folder / "Snapdeck_2027-01-02_03-04-05_2.png");
  EXPECT_EQ(ReserveCaptureName(folder, time), folder / "Snapdeck_2027-01-02_03-04-05_3.png");
  EXPECT_EQ(ReserveCaptureName(folder, time), folder / "Snapdeck_2027-01-02_03-04-05_4.png");
  EXPECT_TRUE(fs::is_symlink(folder / "Snapdeck_2027-01-02_03-04-05_2.png"));

  std::ofstream(dir.Path() / "file") << "not a folder";
  EXPECT_THROW(ReserveCaptureName(dir.Path() / "file" / "Pictures", time), std::runtime_error);
}

}  // namespace
}  // namespace snapdeck
