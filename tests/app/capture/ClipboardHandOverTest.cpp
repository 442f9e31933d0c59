// The clipboard's formats of a capture and the block that hands them to the clipboard's
// holder: the exact bytes of the PNG and BMP writers, a round trip through a descriptor, and
// blocks and arguments that the holder refuses.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/capture/ClipboardHandOver.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"
#include "save/PNGWriter.h"

namespace snapdeck {
namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes Bytes(const std::string& Text) {
  return {Text.begin(), Text.end()};
}

TEST(ClipboardHandOver, TheFormatsAreTheWritersBytesAndSurviveADescriptor) {
  TBitmap capture;
  capture.SetPixelFormat(pf32bit);
  capture.SetSize(7, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) capture.ScanLine(y)[x * 4 + 1] = std::uint8_t(x * 30 + y);
  const auto formats = CaptureFormats(capture);
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(formats[0].MimeType, "image/png");
  EXPECT_EQ(formats[0].Bytes, EncodePNG(capture));
  TMemoryStream bmp;
  capture.SaveToStream(bmp);
  EXPECT_EQ(formats[1].MimeType, "image/bmp");
  EXPECT_EQ(formats[1].Bytes, bmp.TakeBytes());

  const TBytes block = PackClipboardFormats(formats);
  const int fd = DescriptorHolding(block);
  ASSERT_GE(fd, 0);
  const auto read = ReadToEnd(fd, block.size());
  ::close(fd);
  ASSERT_TRUE(read);
  const auto back = UnpackClipboardFormats(*read);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ((*back)[i].MimeType, formats[i].MimeType);
    EXPECT_EQ((*back)[i].Bytes, formats[i].Bytes);
  }
  // A limit below the size is refused rather than cut short.
  const int again = DescriptorHolding(block);
  EXPECT_FALSE(ReadToEnd(again, block.size() - 1));
  ::close(again);
}

// A saved file's path, for programs that paste a path: its URI with every byte that is not
// unreserved escaped, and the path itself as UTF-8 text.
TEST(ClipboardHandOver, APathIsOfferedAsItsUriAndAsText) {
  const struct {
    const char* path;
    const char* uri;
  } cases[] = {
      {"/home/me/Pictures/shot.png", "file:///home/me/Pictures/shot.png"},
      {"/tmp/a b/100%#?.png", "file:///tmp/a%20b/100%25%23%3F.png"},
      {"/tmp/\xc3\xbc"
       "ber~_-.jpg",
       "file:///tmp/%C3%BCber~_-.jpg"},
      {"/tmp/line\nbreak", "file:///tmp/line%0Abreak"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileUri(c.path), c.uri) << c.path;

  const std::string path = "/tmp/a b/\xc3\xbc.png";
  const std::vector<TClipboardFormat> formats = PathFormats(path);
  ASSERT_EQ(formats.size(), 4u);
  const std::string uriList = "file:///tmp/a%20b/%C3%BC.png\r\n";
  EXPECT_EQ(formats[0].MimeType, "text/uri-list");
  EXPECT_EQ(formats[0].Bytes, std::vector<std::uint8_t>(uriList.begin(), uriList.end()));
  for (const std::size_t i : {1u, 2u, 3u})
    EXPECT_EQ(formats[i].Bytes, std::vector<std::uint8_t>(path.begin(), path.end()));
  EXPECT_EQ(formats[1].MimeType, "text/plain;charset=utf-8");
  EXPECT_EQ(formats[2].MimeType, "text/plain");
  EXPECT_EQ(formats[3].MimeType, "UTF8_STRING");
  // They travel to the holder with the pictures.
  EXPECT_TRUE(UnpackClipboardFormats(PackClipboardFormats(formats)).has_value());
}

TEST(ClipboardHandOver, BlocksThatAreNoHandOverAreRefused) {
  const std::string head = "snapdeck-clipboard 1\n";
  EXPECT_TRUE(UnpackClipboardFormats(Bytes(head + "image/png\n3\nabc")));
  EXPECT_TRUE(UnpackClipboardFormats(Bytes(head + "image/png\n0\n")));
  std::string seventeen = head;
  for (int i = 0; i < 17; ++i) seventeen += "a/b\n0\n";
  for (const std::string& bad : {
           std::string(),
           std::string("snapdeck-clipboard 2\nimage/png\n3\nabc"),
           head,                         // no format
           head + "image/png\n4\nabc",   // runs past the end
           head + "image/png\n3\nabcd",  // a byte after the last format
           head + "image/png\n-3\nabc",  // not a size
           head + "image/png\n\nabc",    // no size
           head + "image/png\n99999999999999999999999\n",
           head + "image png\n3\nabc",              // a space in the type
           head + "\n3\nabc",                       // no type
           head + std::string(256, 'a') + "\n0\n",  // too long a type
           head + "image/png",                      // no line end
           seventeen,
       }) {
    EXPECT_FALSE(UnpackClipboardFormats(Bytes(bad))) << bad;
  }
}

// The holder's arguments name descriptors: a file name, a standard stream, anything but digits
// and a descriptor that is not open are refused.
TEST(ClipboardHandOver, OnlyAnOpenDescriptorFromThreeUpIsAnArgument) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  EXPECT_EQ(DescriptorArgument(std::to_string(pipe[0])), pipe[0]);
  for (const std::string& bad :
       {std::string("victim.txt"), std::string("0"), std::string("1"), std::string("2"),
        std::string("-4"), std::string("4x"), std::string(" 4"), std::string(""),
        std::string("999999"), std::string("99999999999")}) {
    EXPECT_FALSE(DescriptorArgument(bad)) << bad;
  }
  ::close(pipe[0]);
  ::close(pipe[1]);
  EXPECT_FALSE(DescriptorArgument(std::to_string(pipe[0])));
}

}  // namespace
}  // namespace snapdeck
