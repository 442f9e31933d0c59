// The naming rule of the save command, over the table of names and extensions it must meet.

#include <gtest/gtest.h>

#include "save/ApplyExtension.h"

namespace snapdeck {
namespace {

struct TNamingCase {
  const char* Name;
  const char* Ext;
  const char* Result;
};

TEST(ApplyExtension, ForcesTheExtensionOntoTheFileNamePart) {
  const TNamingCase cases[] = {
      {R"(D:\Pictures\screenshot)", "jpg", R"(D:\Pictures\screenshot.jpg)"},
      {R"(D:\Pictures\shot.bmp)", "gif", R"(D:\Pictures\shot.gif)"},
      {R"(D:\Pictures\shot.jpg)", "jpg", R"(D:\Pictures\shot.jpg)"},
      {R"(D:\Pictures\shot.old.png)", "jpg", R"(D:\Pictures\shot.jpg)"},
      {R"(D:\Pictures\shot.)", "bmp", R"(D:\Pictures\shot..bmp)"},
      {R"(D:\My.Pictures\shot)", "jpg", R"(D:\My.Pictures\shot.jpg)"},
      {"", "jpg", ".jpg"},
      {"D:shot.x", "bmp", "D:shot.bmp"},
      {"D:.", "gif", "D:..gif"},
      // "/" ends the folder part as well.
      {"/home/ann/screenshot", "jpg", "/home/ann/screenshot.jpg"},
      {"/home/ann/My.Pictures/shot", "bmp", "/home/ann/My.Pictures/shot.bmp"},
      {"/home/ann/shot.old.png", "gif", "/home/ann/shot.gif"},
      {"/home/ann/shot.", "jpg", "/home/ann/shot..jpg"},
      {"/home/ann/.hidden", "jpg", "/home/ann/.jpg"},
      {"/home/ann/", "jpg", "/home/ann/.jpg"},
      {"./shot", "jpg", "./shot.jpg"},
      {"shot.JPG", "jpg", "shot.jpg"},
      // Byte for byte: a multi-byte name keeps its bytes, Ext is inserted unchanged.
      {"/home/ann/\xC3\xA9t\xC3\xA9.png", "JPG", "/home/ann/\xC3\xA9t\xC3\xA9.JPG"},
  };
  for (const TNamingCase& c : cases) {
    EXPECT_EQ(ApplyExtension(c.Name, c.Ext), c.Result) << c.Name << " + " << c.Ext;
  }
}

}  // namespace
}  // namespace snapdeck
