// Safe file writing: a save either replaces the target with every byte or leaves it exactly as
// it was, with no temporary left behind: on a full disk, at a file-size limit, on a failed
// writer, and for targets that are no regular files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/Messages.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace snapdeck {
namespace {

using snapdeck::test::ReadFileBytes;
using snapdeck::test::TTempDir;
using snapdeck::test::WriteFileBytes;
namespace fs = std::filesystem;

const std::vector<std::uint8_t> kOld = {'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'};

void Save(const std::string& Name, const std::string& Text) {
  WriteFileSafely(Name, [&](TStream& s) { s.WriteBuffer(Text.data(), std::int64_t(Text.size())); });
}

std::string Text(const std::string& Name) {
  const auto b = ReadFileBytes(Name);
  return {b.begin(), b.end()};
}

mode_t ModeOf(const std::string& Name) {
  struct stat st {};
  ::stat(Name.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(SafeFile, NewFileGetsThePlainCreateMode) {
  TTempDir dir;
  for (mode_t mask : {mode_t(022), mode_t(027), mode_t(0)}) {
    const mode_t before = ::umask(mask);
    const std::string name = dir / ("new" + std::to_string(mask));
    Save(name, "hello");
    ::umask(before);
    EXPECT_EQ(Text(name), "hello");
    EXPECT_EQ(ModeOf(name), 0666 & ~mask) << std::oct << mask;
  }
  EXPECT_EQ(dir.Names().size(), 3u);
}

TEST(SafeFile, ReplacedFileKeepsItsMode) {
  TTempDir dir;
  const std::string name = dir / "pic.bmp";
  WriteFileBytes(name, kOld);
  ::chmod(name.c_str(), 0604);
  Save(name, "new");
  EXPECT_EQ(Text(name), "new");
  EXPECT_EQ(ModeOf(name), 0604u);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"pic.bmp"}));
}

TEST(SafeFile, FailedWriterLeavesTheTargetAsItWas) {
  TTempDir dir;
  const std::string old = dir / "old.gif";
  WriteFileBytes(old, kOld);
  const auto failing = [](TStream& s) {
    s.WriteBuffer("GIF87a", 6);
    throw EInvalidGraphic("Color table overflow");
  };
  EXPECT_THROW_TEXT(WriteFileSafely(old, failing), EInvalidGraphic, "Color table overflow");
  EXPECT_EQ(ReadFileBytes(old), kOld);
  EXPECT_THROW_TEXT(WriteFileSafely(dir / "new.gif", failing), EInvalidGraphic,
                    "Color table overflow");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"old.gif"})) << "no new file, no temporary";

  // A stream dropped without Commit keeps nothing either.
  {
    TFileStream s(dir / "dropped", fmCreate);
    s.WriteBuffer("x", 1);
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"old.gif"}));
}

TEST(SafeFile, SymbolicLinkIsFollowed) {
  TTempDir dir;
  WriteFileBytes(dir / "real.jpg", kOld);
  fs::create_directory(dir.Path() / "sub");
  fs::create_symlink("../real.jpg", dir.Path() / "sub" / "link.jpg");
  Save(dir / "sub/link.jpg", "through the link");
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "sub" / "link.jpg"));
  EXPECT_EQ(Text(dir / "real.jpg"), "through the link");

  fs::create_symlink("made.jpg", dir.Path() / "dangling.jpg");
  Save(dir / "dangling.jpg", "new target");
  EXPECT_EQ(Text(dir / "made.jpg"), "new target");
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "dangling.jpg"));
}

// A link that another user planted in a sticky folder that anyone may write is not followed,
// as the kernel's protection of such folders would not follow it; a link of the folder's owner
// still is. Run as root, with the link made by nobody.
TEST(SafeFile, AnotherUsersLinkInAStickyFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link as another user";
  TTempDir dir;
  const std::string shared = dir / "shared", secret = dir / "secret.bmp";
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  WriteFileBytes(secret, kOld);
  ASSERT_EQ(::chmod(secret.c_str(), 0640), 0);
  const std::string planted = shared + "/shot.bmp";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool made = ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
                      ::symlink(secret.c_str(), planted.c_str()) == 0;
    ::_exit(made ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "nobody could not make the link";
  EXPECT_THROW_TEXT(Save(planted, "new"), EFCreateError,
                    FormatText(kFCreateError, {planted}) + ": the symbolic link " + planted +
                        " belongs to another user, in a sticky folder that anyone may write");
  EXPECT_EQ(ReadFileBytes(secret), kOld);
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"secret.bmp", "shared"}));

  // The folder's owner's own link (root's here) keeps the link and replaces its target.
  const std::string own = shared + "/own.bmp";
  fs::create_symlink(secret, own);
  Save(own, "new");
  EXPECT_EQ(Text(secret), "new");
  EXPECT_TRUE(fs::is_symlink(own));
}

// SIGINT, SIGTERM and SIGHUP in the middle of a save remove its temporary and still end the
// process by that signal; the file being replaced keeps its content.
TEST(SafeFile, AnInterruptOrATerminationRemovesTheTemporary) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    TTempDir dir;
    const std::string name = dir / "kill.bmp";
    WriteFileBytes(name, kOld);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TFileStream stream(name, fmCreate);
      stream.WriteBuffer("half a picture", 14);
      (void)!::write(ready[1], "w", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not start its save";
    ::close(ready[0]);
    ASSERT_EQ(dir.Names().size(), 2u) << "the temporary beside the file";
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"kill.bmp"}));
    EXPECT_EQ(ReadFileBytes(name), kOld);
  }
}

TEST(SafeFile, TargetsThatAreNoRegularFileFailAtOnce) {
  TTempDir dir;
  fs::create_directory(dir.Path() / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  // Each with the system's reason after the fixed text.
  const std::pair<std::string, std::string> targets[] = {
      {dir / "folder", "Is a directory"},
      {dir / "fifo", "not a regular file"},
      {"/dev/full", "not a regular file"},
      {"/dev/null", "not a regular file"},
      {dir / "missing/pic.bmp", "No such file or directory"},
      {dir / "fifo/pic.bmp", "Not a directory"},
      {"", "No such file or directory"}};
  for (const auto& entry : targets) {
    // Named copies: clang 14 cannot capture structured bindings in the macro's lambda.
    const std::string& target = entry.first;
    const std::string& reason = entry.second;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW_TEXT(Save(target, "data"), EFCreateError,
                      FormatText(kFCreateError, {target}) + ": " + reason);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << target << " must not hang";
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"fifo", "folder"}));
  EXPECT_TRUE(fs::is_empty(dir.Path() / "folder"));
}

TEST(SafeFile, TwoSavesOfOneTargetDoNotShareATemporary) {
  TTempDir dir;
  const std::string name = dir / "same.bmp";
  TFileStream first(name, fmCreate);
  TFileStream second(name, fmCreate);
  first.WriteBuffer("first", 5);
  second.WriteBuffer("second", 6);
  EXPECT_EQ(dir.Names().size(), 2u);
  first.Commit();
  second.Commit();
  EXPECT_EQ(Text(name), "second");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"same.bmp"}));
}

TEST(SafeFile, OpenModes) {
  TTempDir dir;
  WriteFileBytes(dir / "in", kOld);
  TFileStream in(dir / "in", fmOpenRead);
  EXPECT_EQ(in.Size(), std::int64_t(kOld.size()));
  char c = 0;
  in.ReadBuffer(&c, 1);
  EXPECT_EQ(c, 'o');
  EXPECT_THROW_TEXT(in.Write("x", 1), Exception, kInvalidStreamOperation);
  EXPECT_THROW_TEXT(TFileStream(dir / "none", fmOpenRead), EFOpenError,
                    FormatText(kFOpenError, {dir / "none"}));
  EXPECT_THROW_TEXT(TFileStream(dir / "", fmOpenRead), EFOpenError,
                    FormatText(kFOpenError, {dir / ""}));
}

// A small tmpfs stands for a full disk. Mounting needs root and a system that allows it.
// This is the full disk of the stream layer: the write error is seen whether or not the caller
// checks the count, for a replacement (synced) and for a new name (not synced). The whole save
// of each file type on a full disk is tested in tests/save/SaveFaultTest.cpp.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::mount("snapdeck-test", dir_.Path().c_str(), "tmpfs", 0, "size=16k,mode=0755") != 0)
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                   << "); the full-disk case is not run";
    mounted_ = true;
    WriteFileBytes(dir_ / "old.bmp", kOld);
  }
  void TearDown() override {
    if (mounted_) ::umount2(dir_.Path().c_str(), MNT_DETACH);
  }
  TTempDir dir_;
  bool mounted_ = false;
};

TEST_F(FullDisk, ExistingFileStaysByteIdenticalAndNoTemporaryRemains) {
  const std::vector<std::uint8_t> big(1 << 20, 0xAB);
  const std::string name = dir_ / "old.bmp";
  // The fixed text, the file and the system's reason.
  const auto full = [](const std::string& File) {
    return std::string(kWriteError) + ": " + File + ": No space left on device";
  };
  EXPECT_THROW_TEXT(
      WriteFileSafely(name,
                      [&](TStream& s) { s.WriteBuffer(big.data(), std::int64_t(big.size())); }),
      EWriteError, full(name));
  EXPECT_EQ(ReadFileBytes(name), kOld);
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"old.bmp"}));

  // A plain write whose short count nobody checks still fails the save.
  TFileStream s(name, fmCreate);
  EXPECT_LT(s.Write(big.data(), std::int64_t(big.size())), std::int64_t(big.size()));
  EXPECT_THROW_TEXT(s.Commit(), EWriteError, full(name));
  EXPECT_EQ(ReadFileBytes(name), kOld);
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"old.bmp"}));

  // A new name, which is not synced, fails the same way and leaves no file.
  TFileStream fresh(dir_ / "new.bmp", fmCreate);
  EXPECT_LT(fresh.Write(big.data(), std::int64_t(big.size())), std::int64_t(big.size()));
  EXPECT_THROW_TEXT(fresh.Commit(), EWriteError, full(dir_ / "new.bmp"));
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"old.bmp"}));

  // Many parts in gathering writes: the first that the disk refuses fails the save.
  const std::vector<std::span<const std::uint8_t>> parts(64, std::span(big).first(64 * 1024));
  EXPECT_THROW_TEXT(WriteFileSafely(name, [&](TStream& out) { out.WriteBuffers(parts); }),
                    EWriteError, full(name));
  EXPECT_EQ(ReadFileBytes(name), kOld);
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"old.bmp"}));
}

// Parts of every size, empty ones among them, and more of them than one gathering write takes:
// the file holds them in order, as a memory stream given them one by one does.
TEST(SafeFile, ManyPartsGoOutInOrder) {
  TTempDir dir;
  std::vector<std::uint8_t> bytes(3000 * 7);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 13 + i / 251);
  std::vector<std::span<const std::uint8_t>> parts;
  for (std::size_t at = 0, n = 0; at < bytes.size(); ++n) {
    const std::size_t size = std::min(n % 15, bytes.size() - at);
    parts.push_back(std::span(bytes).subspan(at, size));
    at += size;
  }
  ASSERT_GT(parts.size(), 2000u);
  WriteFileSafely(dir / "parts", [&](TStream& out) { out.WriteBuffers(parts); });
  EXPECT_EQ(ReadFileBytes(dir / "parts"), bytes);
  TMemoryStream memory;
  memory.WriteBuffers(parts);
  EXPECT_EQ(std::vector<std::uint8_t>(memory.Memory().begin(), memory.Memory().end()), bytes);
}

TEST(SafeFile, FileSizeLimitIsAWriteError) {
  TTempDir dir;
  const std::string name = dir / "limit.bmp";
  WriteFileBytes(name, kOld);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child saves under a 4 KiB limit: without SIGXFSZ ignored the signal would end it.
    struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::vector<std::uint8_t> big(64 * 1024, 1);
    try {
      WriteFileSafely(name,
                      [&](TStream& s) { s.WriteBuffer(big.data(), std::int64_t(big.size())); });
    } catch (const EWriteError& e) {
      ::_exit(std::string(e.what()) == std::string(kWriteError) + ": " + name + ": File too large"
                  ? 0
                  : 3);
    } catch (...) {
      ::_exit(4);
    }
    ::_exit(5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(name), kOld);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"limit.bmp"}));
}

}  // namespace
}  // namespace snapdeck
