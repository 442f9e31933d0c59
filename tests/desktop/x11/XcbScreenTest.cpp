// The screen device, the grab and the pointer on a real X server: our grab against
// `xwd -root` at depths 24, 16 and 8, with and without shared memory, rectangles partly off
// the screen, bitmaps whose pixels live in a shared segment, and the conversion into a
// device-independent bitmap.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "desktop/ScreenShot.h"
#include "desktop/x11/Xcb.h"
#include "desktop/x11/XcbPointer.h"
#include "desktop/x11/XcbScreenDevice.h"
#include "desktop/x11/XcbScreenGrabber.h"
#include "platform/Bitmap.h"
#include "tests/desktop/x11/XcbTestSupport.h"

namespace snapdeck::test {
namespace {

std::uint32_t RawPixel(const TBitmap& bitmap, int x, int y) {
  const int bytes = bitmap.BitsPerPixel() / 8;
  const auto row = bitmap.ConstScanLine(y);
  std::uint32_t value = 0;
  for (int b = 0; b < bytes; ++b)
    value |= std::uint32_t(row[std::size_t(x * bytes + b)]) << (8 * b);
  return value;
}

// Gives the free cells of the default colormap of an 8-bit PseudoColor screen colours of
// their own, so that the system palette is worth comparing.
void FillColormap(const Connection& c) {
  std::vector<xcb_coloritem_t> items;
  while (true) {
    const auto cell = xcb::Get(c.get(), xcb_alloc_color_cells_reply,
                               xcb_alloc_color_cells(c, 0, c.Screen()->default_colormap, 1, 0));
    if (!cell || xcb_alloc_color_cells_pixels_length(cell.get()) != 1) break;
    const std::uint32_t p = xcb_alloc_color_cells_pixels(cell.get())[0];
    items.push_back({p, std::uint16_t(p * 997 << 4), std::uint16_t(p * 263 << 8),
                     std::uint16_t((255 - p) << 8),
                     XCB_COLOR_FLAG_RED | XCB_COLOR_FLAG_GREEN | XCB_COLOR_FLAG_BLUE, 0});
  }
  ASSERT_GT(items.size(), 100u) << "too few free colour cells";
  xcb_store_colors(c, c.Screen()->default_colormap, std::uint32_t(items.size()), items.data());
}

struct GrabCase {
  int Depth;
  bool SharedMemory;
  friend void PrintTo(const GrabCase& c, std::ostream* out) {
    *out << "depth " << c.Depth << (c.SharedMemory ? ", shared memory" : ", GetImage");
  }
};

class FullScreenGrab : public ::testing::TestWithParam<GrabCase> {};

TEST_P(FullScreenGrab, EqualsXwdPixelForPixel) {
  SNAPDECK_REQUIRE_XVFB();
  const auto [depth, sharedMemory] = GetParam();
  XServer server({.Depth = depth, .WindowManager = false, .SharedMemory = sharedMemory});
  Connection c;
  if (depth == 8) FillColormap(c);
  PaintTestPicture(c, depth);

  auto device = std::make_shared<XcbScreenDevice>(c.get());
  ScopedScreenDevice installed(device);
  XcbScreenGrabber grabber(device);
  EXPECT_EQ(grabber.UsesSharedMemory(), sharedMemory);
  const ScreenSize size = grabber.PrimaryScreenSize();
  EXPECT_EQ(size, (ScreenSize{1920, 1080}));

  TBitmap bitmap;
  ScreenShot(grabber, 0, 0, size.Width, size.Height, bitmap);
  const XwdImage xwd = ReadXwdRoot(server);
  ASSERT_EQ(bitmap.Width(), xwd.Width);
  ASSERT_EQ(bitmap.Height(), xwd.Height);
  ASSERT_EQ(bitmap.BitsPerPixel(), xwd.BitsPerPixel);
  EXPECT_EQ(bitmap.HandleType(), bmDDB);
  const TDeviceFormat format = device->Format();
  EXPECT_EQ(format.HasPalette, depth == 8);
  if (depth != 8) {
    EXPECT_EQ(format.RedMask, xwd.RedMask);
    EXPECT_EQ(format.GreenMask, xwd.GreenMask);
    EXPECT_EQ(format.BlueMask, xwd.BlueMask);
  }
  const std::uint32_t shown = depth == 24 ? 0xFFFFFFu : 0xFFFFFFFFu;
  for (int y = 0; y < xwd.Height; ++y)
    for (int x = 0; x < xwd.Width; ++x) {
      ASSERT_EQ(RawPixel(bitmap, x, y), xwd.At(x, y)) << "at " << x << "," << y;
      ASSERT_EQ(RawPixel(bitmap, x, y) & shown, TestPicturePixel(x, y, depth)) << x << "," << y;
    }

  if (depth == 8) {
    // The pixels are indices into the system palette, which the bitmap carries.
    const TPalette palette = bitmap.Palette();
    ASSERT_EQ(palette.Count(), 256);
    for (int i = 0; i < 256; ++i) {
      const TPaletteEntry& e = palette[i];
      EXPECT_EQ(std::uint32_t(e.peRed) << 16 | std::uint32_t(e.peGreen) << 8 | e.peBlue,
                xwd.Colors[std::size_t(i)])
          << "entry " << i;
    }
  } else {
    EXPECT_FALSE(bitmap.HasPalette());
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, FullScreenGrab,
                         ::testing::Values(GrabCase{24, true}, GrabCase{24, false},
                                           GrabCase{16, true}, GrabCase{16, false},
                                           GrabCase{8, true}),
                         [](const auto& param) {
                           return "Depth" + std::to_string(param.param.Depth) +
                                  (param.param.SharedMemory ? "Shm" : "GetImage");
                         });

class PartialGrab : public ::testing::TestWithParam<bool> {};

TEST_P(PartialGrab, BlackBeyondTheEdgeOfTheScreen) {
  SNAPDECK_REQUIRE_XVFB();
  XServer server({.Width = 640, .Height = 480, .WindowManager = false, .SharedMemory = GetParam()});
  Connection c;
  PaintTestPicture(c, 24);
  auto device = std::make_shared<XcbScreenDevice>(c.get());
  ScopedScreenDevice installed(device);
  XcbScreenGrabber grabber(device);

  const struct {
    std::int32_t x, y, w, h;
  } cases[] = {{630, 475, 30, 20},
               {-7, -3, 20, 20},
               {-5, 100, 700, 2},
               {700, 500, 4, 4},
               // Cut at the top or bottom only: whole rows, which the server writes in place.
               {100, -5, 40, 20},
               {0, 470, 640, 30}};
  TBitmap bitmap;
  for (const auto& r : cases) {
    SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
    ScreenShot(grabber, r.x, r.y, r.w, r.h, bitmap);
    ASSERT_EQ(bitmap.Width(), r.w);
    ASSERT_EQ(bitmap.Height(), r.h);
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) {
        const int sx = r.x + x, sy = r.y + y;
        const bool on = sx >= 0 && sy >= 0 && sx < 640 && sy < 480;
        ASSERT_EQ(RawPixel(bitmap, x, y) & 0xFFFFFFu, on ? TestPicturePixel(sx, sy, 24) : 0u)
            << "at " << x << "," << y;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, PartialGrab, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "Shm" : "GetImage"; });

// Fills the whole root window with one device pixel value and waits until the server has done
// it.
void FillScreen(const Connection& c, std::uint32_t pixel) {
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, c.Root(), XCB_GC_FOREGROUND, &pixel);
  const xcb_rectangle_t all{0, 0, c.Screen()->width_in_pixels, c.Screen()->height_in_pixels};
  xcb_poly_fill_rectangle(c, c.Root(), gc, 1, &all);
  xcb_free_gc(c, gc);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Whether every pixel of Bitmap is Value (in the low 24 bits).
bool AllPixels(const TBitmap& bitmap, std::uint32_t value) {
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      if ((RawPixel(bitmap, x, y) & 0xFFFFFFu) != value) return false;
  return true;
}

// The System V segments that this process made and that still exist.
int SegmentsOfThisProcess() {
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);  // the column names
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string key, id, perms, size, cpid;
    fields >> key >> id >> perms >> size >> cpid;
    if (cpid == std::to_string(::getpid())) ++count;
  }
  return count;
}

// With shared memory the server writes into the bitmap's own segment: a bitmap grabbed again
// shows the new screen, and every bitmap that shared, copied, converted or resized the pixels
// keeps what it had, also after the grabber has gone. Segments do not pile up, and none is left
// once the bitmaps are gone.
TEST(XcbScreen, PixelsInASharedSegmentStayRightThroughCopiesAndChanges) {
  SNAPDECK_REQUIRE_XVFB();
  XServer server({.Width = 320, .Height = 200, .WindowManager = false});
  Connection c;
  auto device = std::make_shared<XcbScreenDevice>(c.get());
  ScopedScreenDevice installed(device);
  const int before = SegmentsOfThisProcess();
  {
    TBitmap bitmap, shared, written, converted;
    {
      XcbScreenGrabber grabber(device);
      ASSERT_TRUE(grabber.UsesSharedMemory());
      FillScreen(c, 0x112233);
      ScreenShot(grabber, 0, 0, 320, 200, bitmap);
      ASSERT_TRUE(AllPixels(bitmap, 0x112233));
      shared.Assign(bitmap);

      // Shared with another bitmap: the grab goes elsewhere and the other keeps the old pixels.
      FillScreen(c, 0x445566);
      ScreenShot(grabber, 0, 0, 320, 200, bitmap);
      EXPECT_TRUE(AllPixels(bitmap, 0x445566));
      EXPECT_TRUE(AllPixels(shared, 0x112233));

      // The bitmap's own segment again, and again: no more segments than bitmaps and one kept.
      for (const std::uint32_t colour : {0x778899u, 0xAABBCCu}) {
        FillScreen(c, colour);
        ScreenShot(grabber, 0, 0, 320, 200, bitmap);
        EXPECT_TRUE(AllPixels(bitmap, colour));
        EXPECT_TRUE(AllPixels(shared, 0x112233));
      }
      EXPECT_LE(grabber.AttachedSegments(), 3u);

      // A copy that is written to and a copy that is converted leave the grab alone.
      written.Assign(bitmap);
      written.ScanLine(0)[0] = 0x01;
      EXPECT_EQ(RawPixel(written, 0, 0) & 0xFFFFFFu, 0xAABB01u);
      converted.Assign(bitmap);
      converted.SetPixelFormat(pf24bit);
      EXPECT_EQ(converted.Pixel(5, 5), RGB(0xAA, 0xBB, 0xCC));
      EXPECT_TRUE(AllPixels(bitmap, 0xAABBCC));

      // A grab into a fresh bitmap each time, each dropped: the kept segment serves them all.
      for (int i = 0; i < 5; ++i) {
        TBitmap once;
        ScreenShot(grabber, 0, 0, 320, 200, once);
        EXPECT_TRUE(AllPixels(once, 0xAABBCC));
      }
      EXPECT_LE(grabber.AttachedSegments(), 3u);
    }
    // The grabber has gone: the pixels are still there, and a resize keeps the shared area.
    FillScreen(c, 0);
    EXPECT_TRUE(AllPixels(bitmap, 0xAABBCC));
    EXPECT_TRUE(AllPixels(shared, 0x112233));
    bitmap.SetSize(100, 50);
    EXPECT_TRUE(AllPixels(bitmap, 0xAABBCC));
  }
  EXPECT_EQ(SegmentsOfThisProcess(), before) << "a segment outlived its bitmaps";
}

TEST(XcbScreen, BeyondTheEdgeIsTheBlackCellOfAPaletteScreen) {
  SNAPDECK_REQUIRE_XVFB();
  XServer server(
      {.Width = 320, .Height = 200, .Depth = 8, .WindowManager = false, .BlackPixel = 1});
  Connection c;
  PaintTestPicture(c, 8);
  auto device = std::make_shared<XcbScreenDevice>(c.get());
  ScopedScreenDevice installed(device);
  XcbScreenGrabber grabber(device);
  TBitmap bitmap;
  ScreenShot(grabber, 316, -2, 8, 4, bitmap);
  ASSERT_EQ(bitmap.Palette()[1], (TPaletteEntry{0, 0, 0, 0}));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool on = x < 4 && y >= 2;
      EXPECT_EQ(RawPixel(bitmap, x, y), on ? TestPicturePixel(316 + x, y - 2, 8) : 1u)
          << x << "," << y;
    }
}

TEST(XcbScreen, DeviceIndependentBitmapGetsTheScreenInItsOwnFormat) {
  SNAPDECK_REQUIRE_XVFB();
  XServer server({.Width = 320, .Height = 200, .Depth = 16, .WindowManager = false});
  Connection c;
  PaintTestPicture(c, 16);
  auto device = std::make_shared<XcbScreenDevice>(c.get());
  ScopedScreenDevice installed(device);
  XcbScreenGrabber grabber(device);

  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  ScreenShot(grabber, 10, 20, 50, 40, bitmap);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  const auto widen5 = [](std::uint32_t v) { return std::uint8_t(v << 3 | v >> 2); };
  const auto widen6 = [](std::uint32_t v) { return std::uint8_t(v << 2 | v >> 4); };
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) {
      const std::uint32_t p = TestPicturePixel(10 + x, 20 + y, 16);
      ASSERT_EQ(bitmap.Pixel(x, y), RGB(widen5(p >> 11), widen6((p >> 5) & 63), widen5(p & 31)));
    }
}

TEST(XcbScreen, CursorPositionInRootPixels) {
  SNAPDECK_REQUIRE_XVFB();
  XServer server({.WindowManager = false});
  Connection c;
  XcbPointer pointer(c.get(), c.Root());
  for (const TPoint p : {TPoint{123, 456}, TPoint{0, 0}, TPoint{1919, 1079}}) {
    server.Run({"xdotool", "mousemove", "--sync", std::to_string(p.X), std::to_string(p.Y)});
    EXPECT_EQ(pointer.CursorPos(), p);
  }
}

}  // namespace
}  // namespace snapdeck::test
