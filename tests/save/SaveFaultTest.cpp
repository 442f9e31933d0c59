// Faults while saving, one table of cases run through snapdeck-convert and through the save
// command (Button4Click with the picture writers) for every file type: a device, a full disk,
// a file-size limit, a read-only mount, targets that are folders, FIFOs or links, a folder the
// user may not write. Each fails with its message, at once, keeps an existing file
// byte-identical and leaves no temporary behind. Two saves to one name at once leave one of
// the two files whole. The mounts need root; without it those cases are skipped.
// The full disk here is that of the whole save, where each writer meets it in its own way (the
// JPEG stream in one write at the end, BMP and GIF in many); the stream's own handling of it is
// tested in tests/platform/SafeFileTest.cpp.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/Exception.h"
#include "platform/Picture.h"
#include "save/PictureWriters.h"
#include "save/SaveCommand.h"
#include "tests/save/CaptureFixtures.h"
#include "tests/tools/ConvertRun.h"

namespace snapdeck {
namespace {

using namespace snapdeck::test;
namespace fs = std::filesystem;

using TBytes = std::vector<std::uint8_t>;
const TBytes kOld = {'o', 'l', 'd'};
constexpr uid_t kNobody = 65534;

// A tmpfs mounted in Folder for the life of the object; Mounted() is false where mounting is
// not allowed.
class TMount {
 public:
  TMount(const std::string& folder, const char* options, bool readOnlyAfter = false)
      : folder_(folder) {
    fs::create_directories(folder);
    mounted_ = ::mount("snapdeck-test", folder.c_str(), "tmpfs", 0, options) == 0;
    readOnly_ = readOnlyAfter;
  }
  // Makes the mount read-only (after the test put its files there).
  bool Seal() {
    return !readOnly_ ||
           ::mount("snapdeck-test", folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  ~TMount() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  bool readOnly_ = false;
};

struct TFaultCase {
  const char* Name;
  // Makes the target's surroundings in Dir and returns the target (relative to Dir) for the
  // extension Ext; an empty name skips the case (the reason in Skip).
  std::function<std::string(const TTempDir& Dir, const std::string& Ext,
                            std::unique_ptr<TMount>& Mount)>
      Prepare;
  const char* Message;         // each "%s" stands for the target as given
  bool HasOldFile = false;     // the target exists with kOld and must keep it
  bool FileSizeLimit = false;  // run with a file-size limit of 1 KB
  bool Unprivileged = false;   // run as nobody
};

std::string Expected(const char* Message, const std::string& Target) {
  std::string text = Message;
  for (auto at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + Target.size()))
    text.replace(at, 2, Target);
  return text;
}

const TFaultCase kCases[] = {
    {"a device",
     [](const TTempDir& d, const std::string& ext, auto&) {
       fs::create_symlink("/dev/full", d / ("full." + ext));
       return "full." + ext;
     },
     "Cannot create file %s: not a regular file"},
    {"a full disk",
     [](const TTempDir& d, const std::string& ext, auto& mount) {
       mount = std::make_unique<TMount>(d / "small", "size=64k");
       if (!mount->Mounted()) return std::string();
       WriteFileBytes(d / ("small/shot." + ext), kOld);
       return "small/shot." + ext;
     },
     "Stream write error: %s: No space left on device", true},
    {"a full disk and a new name",
     [](const TTempDir& d, const std::string& ext, auto& mount) {
       mount = std::make_unique<TMount>(d / "small", "size=64k");
       if (!mount->Mounted()) return std::string();
       return "small/shot." + ext;
     },
     "Stream write error: %s: No space left on device"},
    {"a file-size limit",
     [](const TTempDir& d, const std::string& ext, auto&) {
       WriteFileBytes(d / ("shot." + ext), kOld);
       return "shot." + ext;
     },
     "Stream write error: %s: File too large", true, true},
    {"a read-only mount",
     [](const TTempDir& d, const std::string& ext, auto& mount) {
       mount = std::make_unique<TMount>(d / "ro", "size=1m", true);
       if (!mount->Mounted()) return std::string();
       WriteFileBytes(d / ("ro/shot." + ext), kOld);
       if (!mount->Seal()) return std::string();
       return "ro/shot." + ext;
     },
     "Cannot create file %s: Read-only file system", true},
    {"a folder",
     [](const TTempDir& d, const std::string& ext, auto&) {
       fs::create_directory(d / ("shot." + ext));
       return "shot." + ext;
     },
     "Cannot create file %s: Is a directory"},
    {"a FIFO",
     [](const TTempDir& d, const std::string& ext, auto&) {
       ::mkfifo((d / ("shot." + ext)).c_str(), 0600);
       return "shot." + ext;
     },
     "Cannot create file %s: not a regular file"},
    {"a link into a missing folder",
     [](const TTempDir& d, const std::string& ext, auto&) {
       fs::create_symlink("nowhere/shot." + ext, d / ("shot." + ext));
       return "shot." + ext;
     },
     "Cannot create file %s: No such file or directory"},
    {"a missing folder",
     [](const TTempDir&, const std::string& ext, auto&) { return "nowhere/shot." + ext; },
     "Cannot create file %s: No such file or directory"},
    {"a folder the user may not write",
     [](const TTempDir& d, const std::string& ext, auto&) {
       fs::permissions(d.Path(), fs::perms(0755));
       fs::create_directory(d / "locked");
       fs::permissions(d / "locked", fs::perms(0755));
       WriteFileBytes(d / ("locked/shot." + ext), kOld);
       return "locked/shot." + ext;
     },
     "Cannot create file %s: Permission denied", true, false, true},
    {"an existing file the user may not write",
     [](const TTempDir& d, const std::string& ext, auto&) {
       fs::permissions(d.Path(), fs::perms(0777));
       WriteFileBytes(d / ("shot." + ext), kOld);
       fs::permissions(d / ("shot." + ext), fs::perms(0644));
       return "shot." + ext;
     },
     "Cannot create file %s: Permission denied", true, false, true},
};

const char* const kExtensions[] = {"jpg", "bmp", "gif", "png"};
// The same as strings, for test parameters: gtest prints them as text, not as pointers.
const std::string kExtensionNames[] = {"jpg", "bmp", "gif", "png"};

// The names in Dir and below, without the input file.
std::set<std::string> Tree(const TTempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
    if (e.path().filename() != "in.ppm")
      names.insert(e.path().lexically_relative(dir.Path()).string());
  return names;
}

// The capture every case saves: large enough to fill the small disk in every format.
const TRgbImage& Image() {
  static const TRgbImage image = MakeTestImage(1920, 1080, 9);
  return image;
}

// Runs the save command in a child process (so that limits and the user can change) on the
// confirmed name Target of type Ext; returns the text of the exception that left
// Button4Click, "saved" without one, or "hangs" when it did not end within 20 seconds.
std::string SaveCommandIn(const std::string& target, const std::string& ext, const TFaultCase& c) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    std::string result = "saved";
    if (c.FileSizeLimit) {
      const rlimit limit{1024, 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (c.Unprivileged && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      result = "cannot drop root";
    try {
      TPicture picture;
      picture.SetGraphic(MakeCapture(32, Image()));
      PictureWriters writers(picture);
      class TConfirm : public ISaveDialog {
       public:
        TConfirm(std::string Path, int Type) : path_(std::move(Path)), type_(Type) {}
        bool Execute() override {
          open_ = true;  // the user picks the type, then confirms the name
          if (OnTypeChange && type_ != ISaveDialog::FilterIndex()) OnTypeChange();
          open_ = false;
          StoreConfirmed(path_, type_);
          return true;
        }
        int FilterIndex() const override { return open_ ? type_ : ISaveDialog::FilterIndex(); }
        bool ConfirmOverwrite(const std::string&) override { return true; }

       private:
        std::string path_;
        int type_;
        bool open_ = false;
      } dialog(target, int(*SaveTypeOfDefaultExt(ext)) + 1);
      SaveCommand command(dialog, writers);
      if (result == "saved") command.Button4Click();
    } catch (const Exception& e) {
      result = e.what();
    }
    (void)!::write(pipe[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string text;
  pollfd wait{pipe[0], POLLIN, 0};
  char buffer[512];
  for (;;) {
    if (::poll(&wait, 1, 20000) <= 0) {
      ::kill(child, SIGKILL);
      text = "hangs";
      break;
    }
    const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, std::size_t(n));
  }
  ::close(pipe[0]);
  ::waitpid(child, nullptr, 0);
  return text;
}

// Both ways of saving: the tool prints "snapdeck-convert: TARGET: MESSAGE", the save command
// raises MESSAGE with the full path.
enum TDriver { kTool, kSaveCommand };

class SaveFaults : public ::testing::TestWithParam<std::tuple<TDriver, std::string>> {};

TEST_P(SaveFaults, EachFaultGivesItsMessageAndLosesNothing) {
  const auto& [driver, ext] = GetParam();
  std::string notRun;
  for (const TFaultCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    WritePpm(dir / "in.ppm", Image());
    std::unique_ptr<TMount> mount;
    const std::string target = c.Prepare(dir, ext, mount);
    if (target.empty()) {
      notRun += std::string(notRun.empty() ? "" : ", ") + c.Name;
      continue;
    }
    const std::set<std::string> before = Tree(dir);
    if (driver == kTool) {
      std::string prefix = c.FileSizeLimit ? "ulimit -f 1;" : "";
      if (c.Unprivileged) prefix = "setpriv --reuid=nobody --regid=nogroup --clear-groups";
      const TResult r = Convert(dir, "in.ppm " + Quote(target), prefix,
                                c.Unprivileged ? ConvertForAnyUser() : SNAPDECK_CONVERT);
      EXPECT_EQ(r.Status, 1) << r.Errors;
      EXPECT_EQ(r.Errors,
                "snapdeck-convert: " + target + ": " + Expected(c.Message, target) + "\n");
    } else {
      const std::string path = dir / target;
      EXPECT_EQ(SaveCommandIn(path, ext, c), Expected(c.Message, path));
    }
    EXPECT_EQ(Tree(dir), before) << "no new file and no temporary";
    if (c.HasOldFile) {
      EXPECT_EQ(ReadFileBytes(dir / target), kOld);
    }
  }
  // The other cases ran; the test counts as skipped, not passed, when one could not.
  if (!notRun.empty()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << notRun;
}

INSTANTIATE_TEST_SUITE_P(ToolAndSaveCommand, SaveFaults,
                         ::testing::Combine(::testing::Values(kTool, kSaveCommand),
                                            ::testing::ValuesIn(kExtensionNames)),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param) == kTool ? "Tool_"
                                                                               : "SaveCommand_") +
                                  std::get<1>(Info.param);
                         });

// A link to a file that does not exist yet, in a folder that does, is followed as a plain
// create would follow it: the file appears where the link points and the link stays.
TEST(SaveFaultsLinks, DanglingLinkGetsItsFileCreated) {
  for (const char* ext : kExtensions) {
    SCOPED_TRACE(ext);
    TTempDir dir;
    WritePpm(dir / "in.ppm", Image());
    const std::string link = std::string("shot.") + ext, target = std::string("real.") + ext;
    fs::create_symlink(target, dir / link);
    const TResult r = Convert(dir, "in.ppm " + link);
    ASSERT_EQ(r.Status, 0) << r.Errors;
    EXPECT_TRUE(fs::is_symlink(dir / link));
    EXPECT_GT(fs::file_size(dir / target), 100u);
    EXPECT_EQ(Tree(dir), (std::set<std::string>{link, target}));
  }
}

// Two saves of different captures to one name at once, many times over: the name always holds
// one of the two files whole, and no temporary is left.
TEST(SaveFaultsRace, TwoSavesToOneNameLeaveOneWholeFile) {
  for (const char* ext : kExtensions) {
    SCOPED_TRACE(ext);
    TTempDir dir;
    WritePpm(dir / "a.ppm", MakeTestImage(320, 240, 1));
    WritePpm(dir / "b.ppm", MakeTestImage(320, 240, 2));
    const std::string out = std::string("out.") + ext;
    ASSERT_EQ(Convert(dir, "a.ppm a." + std::string(ext)).Status, 0);
    ASSERT_EQ(Convert(dir, "b.ppm b." + std::string(ext)).Status, 0);
    const TBytes a = ReadFileBytes(dir / ("a." + std::string(ext))),
                 b = ReadFileBytes(dir / ("b." + std::string(ext)));
    ASSERT_NE(a, b);
    for (int round = 0; round < 10; ++round) {
      const std::string both = Quote(SNAPDECK_CONVERT) + " a.ppm " + out + " & " +
                               Quote(SNAPDECK_CONVERT) + " b.ppm " + out + " & wait";
      ASSERT_EQ(RunCommand("cd " + Quote(dir.Path().string()) + " && { " + both + "; }"), 0);
      const TBytes now = ReadFileBytes(dir / out);
      EXPECT_TRUE(now == a || now == b)
          << "round " << round << ": a mix of " << now.size() << " bytes";
    }
    EXPECT_EQ(Tree(dir), (std::set<std::string>{"a.ppm", "b.ppm", "a." + std::string(ext),
                                                "b." + std::string(ext), out}));
  }
}

}  // namespace
}  // namespace snapdeck
