// Copies of the root window into bitmaps. X refuses an image request that reaches beyond the
// root window, so the request is clipped to it and the rest of the bitmap is filled with the
// screen's black. Where the clipped rows are whole rows of the bitmap with the server's stride,
// the server writes them through shared memory straight into the bitmap's pixels; otherwise
// they come through a segment or a plain GetImage and are copied.

#include "desktop/x11/XcbScreenGrabber.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "desktop/x11/Xcb.h"
#include "desktop/x11/XcbMonitors.h"
#include "platform/Bitmap.h"
#include "platform/Geometry.h"
#include "platform/RowsReady.h"

namespace snapdeck {

namespace {

// A plain GetImage asks for at most this many bytes at a time. Each reply lands in memory of
// its own; replies of a megabyte are freed into the heap and the next one reuses their pages,
// so a grab touches little fresh memory besides the bitmap's own.
constexpr std::size_t kMaxPlainRequestBytes = std::size_t(1) << 20;

std::size_t ServerStride(std::int64_t Width, std::size_t BitsPerPixel, std::size_t Pad) {
  const std::size_t bits = std::size_t(Width) * BitsPerPixel;
  return (bits + Pad - 1) / Pad * Pad / 8;
}

}  // namespace

// The part of a grab that lies on the screen: its rectangle in root coordinates, where it goes
// in the bitmap, and the stride of its rows as the server sends them.
struct XcbScreenGrabber::Clip {
  std::int64_t X = 0;
  std::int64_t Y = 0;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  std::size_t TargetX = 0;
  std::size_t TargetY = 0;
  std::size_t Stride = 0;
};

XcbScreenGrabber::XcbScreenGrabber(std::shared_ptr<const XcbScreenDevice> Device,
                                   bool AllowSharedMemory)
    : device_(std::move(Device)),
      connection_(device_->Connection()),
      bytesPerPixel_(std::size_t(device_->Format().BitsPerPixel) / 8) {
  if (!AllowSharedMemory) return;
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection_, &xcb_shm_id);
  if (shm == nullptr || !shm->present) return;
  const auto version =
      xcb::Get(connection_, xcb_shm_query_version_reply, xcb_shm_query_version(connection_));
  shmAvailable_ = version != nullptr;
  if (shmAvailable_) segments_ = XcbSegmentPool::Create(connection_);
}

XcbScreenGrabber::~XcbScreenGrabber() {
  // Bitmaps may hold segments beyond this: they stay readable, but the server lets them go now,
  // while the connection is still open.
  if (segments_) segments_->Close();
}

std::size_t XcbScreenGrabber::AttachedSegments() const {
  return segments_ ? segments_->AttachedCount() : 0;
}

const IScreenDevice* XcbScreenGrabber::Device() {
  return xcb_connection_has_error(connection_) ? nullptr : device_.get();
}

int XcbScreenGrabber::ConnectionDescriptor() {
  return xcb_get_file_descriptor(connection_);
}

std::string XcbScreenGrabber::UnreadableReason() {
  return xcb_connection_has_error(connection_) ? kXServerClosed
                                               : IScreenGrabber::UnreadableReason();
}

ScreenSize XcbScreenGrabber::RootSize() {
  const auto geometry =
      xcb::Get(connection_, xcb_get_geometry_reply, xcb_get_geometry(connection_, device_->Root()));
  if (!geometry) return {};
  return {geometry->width, geometry->height};
}

ScreenSize XcbScreenGrabber::PrimaryScreenSize() {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
  if (randr != nullptr && randr->present) {
    const auto primary = xcb::Get(connection_, xcb_randr_get_output_primary_reply,
                                  xcb_randr_get_output_primary(connection_, device_->Root()));
    if (primary && primary->output != XCB_NONE) {
      const auto output =
          xcb::Get(connection_, xcb_randr_get_output_info_reply,
                   xcb_randr_get_output_info(connection_, primary->output, XCB_CURRENT_TIME));
      if (output && output->crtc != XCB_NONE) {
        const auto crtc =
            xcb::Get(connection_, xcb_randr_get_crtc_info_reply,
                     xcb_randr_get_crtc_info(connection_, output->crtc, XCB_CURRENT_TIME));
        if (crtc && crtc->width > 0 && crtc->height > 0) return {crtc->width, crtc->height};
      }
    }
  }
  return RootSize();
}

std::vector<TMonitor> XcbScreenGrabber::Monitors() {
  std::vector<TMonitor> monitors = QueryMonitors(connection_, device_->Root());
  if (monitors.empty()) monitors.push_back({"", WholeScreen(), true});
  return monitors;
}

TRect XcbScreenGrabber::WholeScreen() {
  const ScreenSize root = RootSize();
  return Bounds(0, 0, root.Width, root.Height);
}

bool XcbScreenGrabber::Composited() {
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  int screen = 0;
  for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0; xcb_screen_next(&it), ++screen)
    if (it.data->root == device_->Root()) break;
  const xcb_atom_t selection = xcb::Atom(connection_, "_NET_WM_CM_S" + std::to_string(screen));
  if (selection == XCB_ATOM_NONE) return false;
  const auto owner = xcb::Get(connection_, xcb_get_selection_owner_reply,
                              xcb_get_selection_owner(connection_, selection));
  return owner && owner->owner != XCB_NONE;
}

bool XcbScreenGrabber::CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width,
                                std::int32_t Height, TBitmap& Target) {
  if (Width <= 0 || Height <= 0) return true;
  const ScreenSize root = RootSize();
  const auto clip = ClipBounds(X, Y, Width, Height, {0, 0, root.Width, root.Height});
  if (!clip) {
    // What lies beyond the screen is black, as a grab of nothing there would give.
    for (std::int32_t row = 0; row < Height; ++row) FillBlack(Target.ScanLine(row));
    return !xcb_connection_has_error(connection_);
  }
  const Clip area{
      clip->Left,
      clip->Top,
      clip->Width(),
      clip->Height(),
      std::size_t(std::int64_t{clip->Left} - X),
      std::size_t(std::int64_t{clip->Top} - Y),
      ServerStride(clip->Width(), bytesPerPixel_ * 8, std::size_t(device_->ScanlinePad()))};
  const bool wholeRows =
      area.TargetX == 0 && area.Width == Width && area.Stride == Target.RowStride();
  if (shmAvailable_ && wholeRows && GrabInPlace(area, Target)) return true;

  if (area.Width != Width || area.Height != Height)
    for (std::int32_t row = 0; row < Height; ++row) FillBlack(Target.ScanLine(row));
  if (shmAvailable_ && CopyShared(area, Target)) return true;
  return CopyPlain(area, Target);
}

void XcbScreenGrabber::FillBlack(std::span<std::uint8_t> Line) const {
  const std::uint32_t black = device_->BlackPixel();
  if (black == 0) {
    std::memset(Line.data(), 0, Line.size());
    return;
  }
  for (std::size_t at = 0; at + bytesPerPixel_ <= Line.size(); at += bytesPerPixel_)
    for (std::size_t b = 0; b < bytesPerPixel_; ++b) Line[at + b] = std::uint8_t(black >> (8 * b));
}

bool XcbScreenGrabber::ShmGetImage(const Clip& Area, xcb_shm_seg_t Segment, std::size_t Offset) {
  // One request for the whole rectangle. (Bands gain nothing: the server's copy is bound by
  // memory either way.)
  const auto reply = xcb::Get(
      connection_, xcb_shm_get_image_reply,
      xcb_shm_get_image(connection_, device_->Root(), std::int16_t(Area.X), std::int16_t(Area.Y),
                        std::uint16_t(Area.Width), std::uint16_t(Area.Height), ~0u,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, Segment, std::uint32_t(Offset)));
  return reply != nullptr;
}

bool XcbScreenGrabber::GrabInPlace(const Clip& Area, TBitmap& Target) {
  const std::size_t rows = std::size_t(Target.Height());
  const std::size_t bytes = Area.Stride * rows;
  // The bitmap's own segment from an earlier grab when no other bitmap shares it; otherwise a
  // segment that becomes the bitmap's pixels once the server has filled it.
  TPixelMemory* memory = Target.ExclusivePixelMemory();
  xcb_shm_seg_t id = segments_->ServerId(memory);
  std::shared_ptr<TPixelMemory> fresh;
  if (id == 0 || memory->Size() < bytes) {
    fresh = segments_->Take(bytes);
    if (!fresh) {
      // Shared memory cannot be had here (another IPC namespace, limits): stay with GetImage.
      shmAvailable_ = false;
      return false;
    }
    memory = fresh.get();
    id = segments_->ServerId(memory);
  }
  if (!ShmGetImage(Area, id, Area.TargetY * Area.Stride)) return false;
  if (fresh) Target.SetPixelMemory(std::move(fresh));
  // Rows above and below the screen.
  for (std::size_t row = 0; row < rows; ++row)
    if (row < Area.TargetY || row >= Area.TargetY + std::size_t(Area.Height))
      FillBlack(Target.ScanLine(int(row)));
  ReverseBytes(memory->Data() + Area.TargetY * Area.Stride, std::size_t(Area.Height), Area.Stride,
               std::size_t(Area.Width) * bytesPerPixel_);
  return true;
}

bool XcbScreenGrabber::CopyShared(const Clip& Area, TBitmap& Target) {
  const std::shared_ptr<TPixelMemory> segment =
      segments_->Take(Area.Stride * std::size_t(Area.Height));
  if (!segment) {
    shmAvailable_ = false;
    return false;
  }
  if (!ShmGetImage(Area, segments_->ServerId(segment.get()), 0)) return false;
  CopyRows({segment->Data(), Area.Stride}, std::size_t(Area.Height),
           std::size_t(Area.Width) * bytesPerPixel_, Target, Area.TargetX, Area.TargetY);
  return true;
}

bool XcbScreenGrabber::CopyPlain(const Clip& Area, TBitmap& Target) {
  const std::size_t stride = Area.Stride;
  const std::int64_t band = std::max<std::int64_t>(1, std::int64_t(kMaxPlainRequestBytes / stride));
  auto request = [&](std::int64_t top) {
    return xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, device_->Root(),
                         std::int16_t(Area.X), std::int16_t(Area.Y + top),
                         std::uint16_t(Area.Width),
                         std::uint16_t(std::min(band, Area.Height - top)), ~0u);
  };
  // The request for the next band goes out before this band's reply is copied, so that the
  // server sends it meanwhile; a failure discards the reply still to come.
  xcb_get_image_cookie_t next = request(0);
  for (std::int64_t top = 0; top < Area.Height; top += band) {
    const std::int64_t rows = std::min(band, Area.Height - top);
    const xcb_get_image_cookie_t cookie = next;
    const bool more = top + band < Area.Height;
    if (more) next = request(top + band);
    const auto reply = xcb::Get(connection_, xcb_get_image_reply, cookie);
    const int length = reply ? xcb_get_image_data_length(reply.get()) : -1;
    if (length < 0 || std::size_t(length) < stride * std::size_t(rows)) {
      if (more) xcb_discard_reply(connection_, next.sequence);
      return false;
    }
    CopyRows({xcb_get_image_data(reply.get()), stride}, std::size_t(rows),
             std::size_t(Area.Width) * bytesPerPixel_, Target, Area.TargetX,
             Area.TargetY + std::size_t(top));
    // The rows above the band are final too: those off the screen were filled with black first.
    if (rowsReady_ != nullptr) rowsReady_->Publish(int(Area.TargetY + std::size_t(top + rows)));
  }
  return true;
}

void XcbScreenGrabber::CopyRows(const Image& Source, std::size_t Rows, std::size_t RowBytes,
                                TBitmap& Target, std::size_t TargetX, std::size_t TargetY) const {
  if (Rows == 0) return;
  const std::size_t offset = TargetX * bytesPerPixel_;
  const auto first = Target.ScanLine(int(TargetY));
  const auto last = Target.ScanLine(int(TargetY + Rows - 1));
  // Whole rows of the same stride in one block: one copy instead of one a row, which keeps
  // the copy at memory speed.
  const bool oneBlock = offset == 0 && RowBytes == Source.Stride && first.size() == Source.Stride &&
                        last.data() == first.data() + (Rows - 1) * Source.Stride;
  if (oneBlock) {
    std::memcpy(first.data(), Source.Data, Rows * Source.Stride);
  } else {
    for (std::size_t row = 0; row < Rows; ++row) {
      const auto line = Target.ScanLine(int(TargetY + row)).subspan(offset, RowBytes);
      std::memcpy(line.data(), Source.Data + row * Source.Stride, RowBytes);
    }
  }
  ReverseBytes(first.data() + offset, Rows, first.size(), RowBytes);
}

// The server's pixels are in its own byte order; ours are least significant byte first.
void XcbScreenGrabber::ReverseBytes(std::uint8_t* Rows, std::size_t Count, std::size_t Stride,
                                    std::size_t RowBytes) const {
  if (!device_->BigEndianPixels() || bytesPerPixel_ <= 1) return;
  for (std::size_t row = 0; row < Count; ++row) {
    std::uint8_t* line = Rows + row * Stride;
    for (std::size_t i = 0; i + bytesPerPixel_ <= RowBytes; i += bytesPerPixel_)
      std::reverse(line + i, line + i + bytesPerPixel_);
  }
}

}  // namespace snapdeck
