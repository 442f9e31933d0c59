// The memory stream and the strict transfers and refusals of the stream base.

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/Messages.h"
#include "platform/Stream.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/ShortStream.h"

namespace snapdeck {
namespace {

using test::TShortStream;

TEST(Stream, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.Position(), 6);
  s.SetPosition(2);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 4) << "a read stops at the end";
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(s.Read(buf, 1), 0);
  EXPECT_EQ(s.Seek(-1, soEnd), 5);
  EXPECT_EQ(s.Seek(-2, soCurrent), 3);
  // Writing past the end fills the gap with zeros.
  s.Seek(8, soBeginning);
  s.WriteBuffer("z", 1);
  ASSERT_EQ(s.Size(), 9);
  EXPECT_EQ(s.Memory()[6], 0);
  EXPECT_EQ(s.Memory()[8], 'z');
  s.SetSize(3);
  EXPECT_EQ(s.Position(), 3);
  EXPECT_THROW_TEXT(s.Seek(-4, soCurrent), EStreamError, kInvalidStreamOperation);
  EXPECT_EQ(s.Position(), 3);

  // Its own bytes written again, past the end: they are read before the memory grows.
  s.SetPosition(3);
  s.WriteBuffer(s.Memory().data(), 3);
  EXPECT_EQ(std::string(s.Memory().begin(), s.Memory().end()), "abcabc");
  s.SetSize(3);

  TMemoryStream copy;
  copy.CopyFrom(s, 0);
  EXPECT_EQ(std::string(copy.Memory().begin(), copy.Memory().end()), "abc");
  EXPECT_EQ(s.TakeBytes().size(), 3u);
  EXPECT_EQ(s.Size(), 0);
}

TEST(Stream, StrictTransfersRefuseShortCounts) {
  TMemoryStream s;
  s.WriteBuffer("ab", 2);
  s.SetPosition(0);
  char buf[3];
  EXPECT_THROW_TEXT(s.ReadBuffer(buf, 3), EReadError, kReadError);

  TShortStream disk(5);
  disk.WriteBuffer("1234", 4);
  EXPECT_EQ(disk.Write("xyz", 3), 1) << "the plain write returns what was stored";
  EXPECT_THROW_TEXT(disk.WriteBuffer("q", 1), EWriteError, kWriteError);
}

TEST(Stream, BaseStreamRefusesWhatItCannotDo) {
  TStream s;
  char c;
  EXPECT_THROW_TEXT(s.Read(&c, 1), Exception, kInvalidStreamOperation);
  EXPECT_THROW_TEXT(s.Write(&c, 1), Exception, kInvalidStreamOperation);
  EXPECT_THROW_TEXT(s.Seek(0, soBeginning), Exception, kInvalidStreamOperation);
  EXPECT_THROW_TEXT(s.SetSize(0), Exception, kInvalidStreamOperation);
}

}  // namespace
}  // namespace snapdeck
