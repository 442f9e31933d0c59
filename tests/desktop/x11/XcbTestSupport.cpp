// Shared pieces of the xcb back end's tests.

#include "tests/desktop/x11/XcbTestSupport.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace snapdeck::test {

Connection::Connection() : connection_(xcb_connect(nullptr, nullptr)) {
  if (xcb_connection_has_error(connection_)) {
    ADD_FAILURE() << "cannot connect to the test's X server";
    return;
  }
  screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

Connection::~Connection() {
  xcb_disconnect(connection_);
}

void PumpEvents(xcb_connection_t* Connection, int Ms,
                const std::function<void(const xcb_generic_event_t*)>& Handle) {
  xcb_flush(Connection);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (true) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(Connection)) {
      Handle(event);
      std::free(event);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd fd{xcb_get_file_descriptor(Connection), POLLIN, 0};
    ::poll(&fd, 1, int(left.count()));
  }
}

std::uint32_t TestPicturePixel(int X, int Y, int Depth) {
  // Varies in every channel and every bit, and is not symmetric in X and Y.
  const std::uint32_t v =
      std::uint32_t(X) * 2654435761u ^ std::uint32_t(Y) * 40503u ^ std::uint32_t(X * Y);
  switch (Depth) {
    case 8:
      return v & 0xFFu;
    case 16:
      return v & 0xFFFFu;
    default:
      return v & 0xFFFFFFu;
  }
}

void PaintTestPicture(const Connection& C, int Depth) {
  const int width = C.Screen()->width_in_pixels;
  const int height = C.Screen()->height_in_pixels;
  const int bytes = Depth == 8 ? 1 : Depth == 16 ? 2 : 4;
  const xcb_gcontext_t gc = xcb_generate_id(C);
  xcb_create_gc(C, gc, C.Root(), 0, nullptr);
  // Bands small enough for one request each.
  const int band = std::max(1, 200000 / (width * bytes));
  std::vector<std::uint8_t> data;
  for (int top = 0; top < height; top += band) {
    const int rows = std::min(band, height - top);
    data.assign(std::size_t(width) * std::size_t(rows) * std::size_t(bytes), 0);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint32_t v = TestPicturePixel(x, top + y, Depth);
        for (int b = 0; b < bytes; ++b)
          data[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(bytes) +
               std::size_t(b)] = std::uint8_t(v >> (8 * b));
      }
    xcb_put_image(C, XCB_IMAGE_FORMAT_Z_PIXMAP, C.Root(), gc, std::uint16_t(width),
                  std::uint16_t(rows), 0, std::int16_t(top), 0,
                  std::uint8_t(C.Screen()->root_depth), std::uint32_t(data.size()), data.data());
  }
  xcb_free_gc(C, gc);
  // A round trip, so that the picture is on the screen before the test goes on.
  std::free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr));
}

namespace {

std::uint32_t Big32(const std::string& d, std::size_t at) {
  return std::uint32_t(std::uint8_t(d[at])) << 24 | std::uint32_t(std::uint8_t(d[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(d[at + 2])) << 8 | std::uint32_t(std::uint8_t(d[at + 3]));
}
std::uint16_t Big16(const std::string& d, std::size_t at) {
  return std::uint16_t(std::uint8_t(d[at]) << 8 | std::uint8_t(d[at + 1]));
}

}  // namespace

XwdImage ReadXwdRoot(const XServer& Server) {
  XwdImage image;
  const std::string d = Server.Run({"xwd", "-root", "-silent"}).Output;
  if (d.size() < 100) {
    ADD_FAILURE() << "xwd wrote " << d.size() << " bytes";
    return image;
  }
  // XWDFileHeader: 25 big-endian CARD32 fields, then the window name.
  const std::size_t headerSize = Big32(d, 0);
  const std::uint32_t byteOrder = Big32(d, 7 * 4);
  image.BitsPerPixel = int(Big32(d, 11 * 4));
  const std::size_t bytesPerLine = Big32(d, 12 * 4);
  image.RedMask = Big32(d, 14 * 4);
  image.GreenMask = Big32(d, 15 * 4);
  image.BlueMask = Big32(d, 16 * 4);
  const std::size_t colors = Big32(d, 19 * 4);
  image.Width = int(Big32(d, 4 * 4));
  image.Height = int(Big32(d, 5 * 4));
  // XWDColor: pixel (CARD32), red, green, blue (CARD16), flags, pad.
  std::size_t at = headerSize;
  image.Colors.assign(256, 0);
  for (std::size_t i = 0; i < colors; ++i, at += 12) {
    const std::uint32_t pixel = Big32(d, at);
    const std::uint32_t rgb = std::uint32_t(Big16(d, at + 4) >> 8) << 16 |
                              std::uint32_t(Big16(d, at + 6) >> 8) << 8 | (Big16(d, at + 8) >> 8);
    if (pixel < 256) image.Colors[pixel] = rgb;
  }
  const std::size_t bytes = std::size_t(image.BitsPerPixel) / 8;
  if (d.size() < at + bytesPerLine * std::size_t(image.Height)) {
    ADD_FAILURE() << "xwd output is truncated";
    return image;
  }
  image.Pixels.resize(std::size_t(image.Width) * std::size_t(image.Height));
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) {
      const std::size_t p = at + std::size_t(y) * bytesPerLine + std::size_t(x) * bytes;
      std::uint32_t v = 0;
      for (std::size_t b = 0; b < bytes; ++b) {
        const std::uint32_t byte = std::uint8_t(d[p + b]);
        v |= byteOrder == 0 ? byte << (8 * b) : byte << (8 * (bytes - 1 - b));
      }
      image.Pixels[std::size_t(y) * std::size_t(image.Width) + std::size_t(x)] = v;
    }
  return image;
}

}  // namespace snapdeck::test
