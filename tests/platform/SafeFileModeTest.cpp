// Who may open the temporary of a save while it is being written: never anyone who may not
// open the file it replaces. This executable puts its own fchmod and fchown in front of the C
// library's to see the temporary's mode and owner at the moment they are changed, so it is a
// test program of its own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/FileStream.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace {

// The temporary as it stood before each change of its mode or owner.
struct TSeen {
  mode_t Mode;
  uid_t Uid;
  gid_t Gid;
};
std::vector<TSeen> gSeen;

void Look(int Fd) {
  struct stat st {};
  if (::fstat(Fd, &st) == 0) gSeen.push_back({st.st_mode & 07777, st.st_uid, st.st_gid});
}

}  // namespace

extern "C" int fchmod(int Fd, mode_t Mode) {
  Look(Fd);
  return int(::syscall(SYS_fchmod, Fd, Mode));
}

extern "C" int fchown(int Fd, uid_t Owner, gid_t Group) {
  Look(Fd);
  return int(::syscall(SYS_fchown, Fd, Owner, Group));
}

namespace snapdeck {
namespace {

using snapdeck::test::ReadFileBytes;
using snapdeck::test::TTempDir;
using snapdeck::test::WriteFileBytes;

// Whether someone other than the file's owner may read or write it, going by Mode.
bool OthersMay(mode_t Mode) {
  return (Mode & 0077) != 0;
}

// A file of mode 0600 replaced under the umask 022: the temporary is never open to the group or
// to others (a process watching the folder could open it in that moment and read the new
// picture later). As root, over another user's file, the same holds while the owner changes.
TEST(SafeFileMode, TheTemporaryIsNeverOpenToOthersWhenTheFileIsNot) {
  TTempDir dir;
  struct TCase {
    const char* Name;
    mode_t Mode;
    uid_t Owner;  // -1: the user's own
  };
  std::vector<TCase> cases = {{"own.bmp", 0600, uid_t(-1)}};
  if (::geteuid() == 0) cases.push_back({"nobodys.bmp", 0600, 65534});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = dir / c.Name;
    WriteFileBytes(name, {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(name.c_str(), c.Mode), 0);
    if (c.Owner != uid_t(-1)) {
      ASSERT_EQ(::chown(name.c_str(), c.Owner, 65534), 0);
    }
    const mode_t mask = ::umask(022);
    gSeen.clear();
    WriteFileSafely(name, [](TStream& s) { s.WriteBuffer("new", 3); });
    ::umask(mask);
    ASSERT_FALSE(gSeen.empty()) << "the temporary's mode was never set";
    for (const TSeen& seen : gSeen)
      EXPECT_FALSE(OthersMay(seen.Mode)) << "mode " << std::oct << seen.Mode;
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.Mode);
    if (c.Owner != uid_t(-1)) {
      EXPECT_EQ(st.st_uid, c.Owner);
    }
    EXPECT_EQ(ReadFileBytes(name), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
  }
}

}  // namespace
}  // namespace snapdeck
