// snapdeck-convert against hostile input: every file of the hostile table, inputs that are
// no regular files, and the input named as the output. Each gives exit status 1, one line on
// stderr that names the input, and no output file; the reader refuses each one before it
// allocates anything of the size a header claims. Top-down BMPs and PPM comments, which the
// formats allow, are read correctly.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/Exception.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/HostileImages.h"
#include "tests/tools/ConvertRun.h"
#include "tools/ConvertInput.h"

namespace snapdeck {
namespace {

using namespace snapdeck::test;
namespace fs = std::filesystem;

// One message naming Input, exit status 1, and the folder as it was.
void ExpectRefused(const TTempDir& Dir, const std::string& Input,
                   const std::string& Output = "out.bmp") {
  const std::set<std::string> before = Listing(Dir);
  const TResult r = Convert(Dir, Quote(Input) + " " + Quote(Output));
  EXPECT_EQ(r.Status, 1) << r.Errors;
  EXPECT_EQ(r.Errors.rfind("snapdeck-convert: " + Input + ": ", 0), 0u) << r.Errors;
  EXPECT_EQ(std::count(r.Errors.begin(), r.Errors.end(), '\n'), 1) << r.Errors;
  EXPECT_EQ(Listing(Dir), before);
}

TEST(ConvertHostileInput, EveryHostileFileIsRefusedWithOneMessageAndNoOutput) {
  TTempDir dir;
  for (const THostileImage& c : HostileImages()) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(dir / c.Name, c.Bytes);
    ExpectRefused(dir, c.Name);
    fs::remove(dir / c.Name);
  }
}

TEST(ConvertHostileInput, ReaderRefusesEveryCaseBeforeAllocatingWhatTheHeaderClaims) {
  for (const THostileImage& c : HostileImages()) {
    SCOPED_TRACE(c.Name);
    std::size_t largest = 0;
    try {
      TAllocationWatch watch;
      try {
        ReadInputImage(c.Bytes);
      } catch (...) {
        largest = watch.Largest();
        throw;
      }
      ADD_FAILURE() << "read without an error";
    } catch (const EInvalidGraphic&) {
    }
    EXPECT_LE(largest, 1024 + 2 * c.Bytes.size());
  }
}

TEST(ConvertHostileInput, InputsThatAreNoRegularFiles) {
  TTempDir dir;
  fs::create_directory(dir / "folder.bmp");
  ASSERT_EQ(::mkfifo((dir / "fifo.ppm").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero.bmp");
  fs::create_symlink(dir / "missing.bmp", dir / "dangling.bmp");
  for (const char* input :
       {"folder.bmp", "fifo.ppm", "/dev/zero", "zero.bmp", "dangling.bmp", "missing.bmp"}) {
    SCOPED_TRACE(input);
    ExpectRefused(dir, input);
  }
}

TEST(ConvertHostileInput, InputGivenAsTheOutputIsLeftAlone) {
  TTempDir dir;
  const TBytes bmp = ValidBmp24(3, 2);
  WriteFileBytes(dir / "in.bmp", bmp);
  fs::create_directory(dir / "sub");
  fs::create_symlink(dir / "in.bmp", dir / "link.bmp");
  fs::create_hard_link(dir / "in.bmp", dir / "hard.bmp");
  for (const char* output : {"in.bmp", "./in.bmp", "sub/../in.bmp", "link.bmp", "hard.bmp"}) {
    SCOPED_TRACE(output);
    const TResult r = Convert(dir, std::string("in.bmp ") + output);
    EXPECT_EQ(r.Status, 1) << r.Errors;
    EXPECT_EQ(r.Errors, std::string("snapdeck-convert: ") + output +
                            ": is the input file; choose another output\n");
    EXPECT_EQ(ReadFileBytes(dir / "in.bmp"), bmp);
  }
}

// An input that shrinks while it is read (cut to 1000 bytes at moments from 5 to 100 ms into
// the conversion of a 3000 x 3000 PPM) ends as a read or a refusal, never by a signal.
TEST(ConvertHostileInput, AnInputThatShrinksWhileItIsReadIsAnError) {
  TTempDir dir;
  const TBytes ppm = ValidPpm(3000, 3000);
  for (int delayMs = 5; delayMs <= 100; delayMs += 5) {
    SCOPED_TRACE(delayMs);
    WriteFileBytes(dir / "in.ppm", ppm);
    const std::string script = "cd " + Quote(dir.Path().string()) + " && { " +
                               Quote(SNAPDECK_CONVERT) + " in.ppm out.bmp 2>err & sleep " +
                               std::to_string(delayMs / 1000.0) +
                               "; truncate -s 1000 in.ppm; wait $!; echo $? >status; }";
    ASSERT_EQ(RunCommand(script), 0);
    const int code = std::stoi(ReadFileText(dir / "status"));
    const std::string errors = ReadFileText(dir / "err");
    EXPECT_TRUE(code == 0 || code == 1) << "status " << code << ": " << errors;
    if (code == 1) {
      EXPECT_EQ(errors.rfind("snapdeck-convert: in.ppm: ", 0), 0u);
    }
    fs::remove(dir / "out.bmp");
  }
}

// Files the formats allow give the same output as their plain forms.
TEST(ConvertHostileInput, TopDownBmpAndPpmCommentsAreReadCorrectly) {
  TTempDir dir;
  // The same pixels bottom-up and top-down: the stored rows in the other order.
  const TBytes bottomUp = ValidBmp24(3, 2, 40);
  TBytes topDown = bottomUp;
  Put32(topDown, 22, std::uint32_t(-2));
  std::copy(bottomUp.begin() + 54, bottomUp.begin() + 66, topDown.begin() + 66);
  std::copy(bottomUp.begin() + 66, bottomUp.end(), topDown.begin() + 54);
  WriteFileBytes(dir / "up.bmp", bottomUp);
  WriteFileBytes(dir / "down.bmp", topDown);
  WriteFileBytes(dir / "plain.ppm", ValidPpm(2, 2));
  WriteFileBytes(dir / "comments.ppm", ValidPpm(2, 2, "P6#a\n# b\n2#c\n 2 # d\n#e\n255\n"));
  ASSERT_EQ(Convert(dir, "up.bmp up-out.bmp --depth 24").Status, 0);
  ASSERT_EQ(Convert(dir, "down.bmp down-out.bmp --depth 24").Status, 0);
  ASSERT_EQ(Convert(dir, "plain.ppm plain-out.bmp --depth 24").Status, 0);
  ASSERT_EQ(Convert(dir, "comments.ppm comments-out.bmp --depth 24").Status, 0);
  EXPECT_EQ(ReadFileBytes(dir / "down-out.bmp"), ReadFileBytes(dir / "up-out.bmp"));
  EXPECT_EQ(ReadFileBytes(dir / "up-out.bmp"), bottomUp)
      << "a 24-bit capture is written as it was read";
  EXPECT_EQ(ReadFileBytes(dir / "comments-out.bmp"), ReadFileBytes(dir / "plain-out.bmp"));
}

}  // namespace
}  // namespace snapdeck
