// The X display as the platform's screen device. Whether the display works with a palette
// follows the root visual's class, never its depth: a 24-bit StaticColor visual has a palette
// and an 8-bit TrueColor visual has none.

#include "desktop/x11/XcbScreenDevice.h"

#include <algorithm>

#include "desktop/x11/Xcb.h"
#include "platform/Exception.h"

namespace snapdeck {

namespace {

const char* const kNoRootVisual = "The X display's root visual was not found";
const char* const kUnsupportedDepth = "The X display's pixel format is not supported";

bool IsPaletteClass(std::uint8_t visualClass) {
  switch (visualClass) {
    case XCB_VISUAL_CLASS_STATIC_GRAY:
    case XCB_VISUAL_CLASS_GRAY_SCALE:
    case XCB_VISUAL_CLASS_STATIC_COLOR:
    case XCB_VISUAL_CLASS_PSEUDO_COLOR:
      return true;
    default:
      return false;
  }
}

}  // namespace

XcbScreenDevice::XcbScreenDevice(xcb_connection_t* Connection, int ScreenNumber)
    : connection_(Connection) {
  const xcb_screen_t* screen = xcb::Screen(Connection, ScreenNumber);
  if (screen == nullptr) throw EInvalidGraphic(kNoRootVisual);
  root_ = screen->root;
  colormap_ = screen->default_colormap;
  blackPixel_ = screen->black_pixel;

  const xcb_visualtype_t* visual = nullptr;
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0 && !visual;
       xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
         xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id == screen->root_visual) {
        visual = visuals.data;
        depth_ = depths.data->depth;
        break;
      }
    }
  }
  if (visual == nullptr) throw EInvalidGraphic(kNoRootVisual);

  const xcb_setup_t* setup = xcb_get_setup(Connection);
  int bitsPerPixel = 0;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
       xcb_format_next(&formats)) {
    if (formats.data->depth == depth_) {
      bitsPerPixel = formats.data->bits_per_pixel;
      scanlinePad_ = formats.data->scanline_pad;
    }
  }
  bigEndian_ = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;

  format_.BitsPerPixel = bitsPerPixel;
  format_.HasPalette = IsPaletteClass(visual->_class);
  if (format_.HasPalette) {
    format_.RedMask = format_.GreenMask = format_.BlueMask = 0;
    colormapEntries_ = std::min<int>(visual->colormap_entries, 256);
  } else {
    format_.RedMask = visual->red_mask;
    format_.GreenMask = visual->green_mask;
    format_.BlueMask = visual->blue_mask;
  }
  const bool supported = format_.HasPalette
                             ? bitsPerPixel == 8
                             : bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
  if (!supported) throw EInvalidGraphic(kUnsupportedDepth);
}

std::vector<TPaletteEntry> XcbScreenDevice::SystemPaletteEntries() const {
  std::vector<TPaletteEntry> entries;
  if (!format_.HasPalette || colormapEntries_ == 0) return entries;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(colormapEntries_));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint32_t(i);
  const auto reply = xcb::Get(
      connection_, xcb_query_colors_reply,
      xcb_query_colors(connection_, colormap_, std::uint32_t(pixels.size()), pixels.data()));
  if (!reply) return entries;
  const xcb_rgb_t* colors = xcb_query_colors_colors(reply.get());
  const int count = xcb_query_colors_colors_length(reply.get());
  entries.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i)
    entries.push_back({std::uint8_t(colors[i].red >> 8), std::uint8_t(colors[i].green >> 8),
                       std::uint8_t(colors[i].blue >> 8), 0});
  return entries;
}

}  // namespace snapdeck
