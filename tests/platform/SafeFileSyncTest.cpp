// When the safe file writing syncs: only a save that replaces an existing file syncs its data
// (before the rename) and then the folder; a save to a new name syncs nothing. This executable
// puts its own fsync in front of the C library's to see every call, so it is a test program of
// its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileStream.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace {

// What each fsync of the process was called on: 'f' a regular file, 'd' a folder; a regular
// file is also marked with whether a file of the save's target name existed at that moment
// ('F': it did, so the data is on disk before the rename can replace it).
std::vector<char> gSyncs;
std::string gWatchedTarget;

}  // namespace

extern "C" int fsync(int Fd) {
  struct stat st {};
  if (::fstat(Fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      gSyncs.push_back('d');
    } else {
      struct stat target {};
      const bool targetThere = !gWatchedTarget.empty() &&
                               ::stat(gWatchedTarget.c_str(), &target) == 0 &&
                               (target.st_ino != st.st_ino || target.st_dev != st.st_dev);
      gSyncs.push_back(targetThere ? 'F' : 'f');
    }
  }
  return int(::syscall(SYS_fsync, Fd));
}

namespace snapdeck {
namespace {

using snapdeck::test::ReadFileBytes;
using snapdeck::test::TTempDir;
using snapdeck::test::WriteFileBytes;
namespace fs = std::filesystem;

struct TSyncCase {
  const char* Name;
  // Prepares Dir and returns the name the save is given.
  std::string (*Prepare)(const TTempDir& Dir);
  // Runs between the creation of the stream and its commit.
  void (*Meanwhile)(const TTempDir& Dir);
  const char* Syncs;    // the expected sequence, see gSyncs
  const char* Written;  // the file (in Dir) that must hold the new bytes
};

const TSyncCase kCases[] = {
    {"a new name", [](const TTempDir& d) { return d / "new.bmp"; }, nullptr, "", "new.bmp"},
    {"an existing file",
     [](const TTempDir& d) {
       WriteFileBytes(d / "old.bmp", {'o', 'l', 'd'});
       return d / "old.bmp";
     },
     nullptr, "Fd", "old.bmp"},
    {"a link to an existing file",
     [](const TTempDir& d) {
       WriteFileBytes(d / "real.bmp", {'o', 'l', 'd'});
       fs::create_symlink("real.bmp", d.Path() / "link.bmp");
       return d / "link.bmp";
     },
     nullptr, "Fd", "real.bmp"},
    {"a link to a file not made yet",
     [](const TTempDir& d) {
       fs::create_symlink("made.bmp", d.Path() / "link.bmp");
       return d / "link.bmp";
     },
     nullptr, "", "made.bmp"},
    {"a name that another program takes during the save",
     [](const TTempDir& d) { return d / "raced.bmp"; },
     [](const TTempDir& d) {
       WriteFileBytes(d / "raced.bmp", {'o', 'l', 'd'});
     },
     "Fd", "raced.bmp"},
    {"an existing file that goes away during the save",
     [](const TTempDir& d) {
       WriteFileBytes(d / "gone.bmp", {'o', 'l', 'd'});
       return d / "gone.bmp";
     },
     [](const TTempDir& d) { fs::remove(d.Path() / "gone.bmp"); }, "", "gone.bmp"},
};

TEST(SafeFileSync, OnlyAReplacementIsSyncedAndTheFolderWithIt) {
  const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
  for (const TSyncCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string name = c.Prepare(dir);
    gWatchedTarget = dir / c.Written;
    TFileStream stream(name, fmCreate);
    stream.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    if (c.Meanwhile != nullptr) c.Meanwhile(dir);
    gSyncs.clear();
    stream.Commit();
    EXPECT_EQ(std::string(gSyncs.begin(), gSyncs.end()), c.Syncs);
    EXPECT_EQ(ReadFileBytes(dir / c.Written), bytes);
    gWatchedTarget.clear();
  }
}

}  // namespace
}  // namespace snapdeck
