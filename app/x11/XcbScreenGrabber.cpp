// Copies of the root window into bitmaps. X refuses an image request that reaches beyond the
// root window, so the request is clipped to it and the rest of the bitmap is filled with 0.

#include "app/x11/XcbScreenGrabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>

#include <algorithm>
#include <cstring>

#include "app/x11/Xcb.h"
#include "app/x11/XcbMonitors.h"
#include "platform/Bitmap.h"
#include "platform/Geometry.h"

namespace snapdeck {

namespace {

// A plain GetImage asks for at most this many bytes at a time.
constexpr std::size_t kMaxPlainRequestBytes = std::size_t(4) << 20;

std::size_t ServerStride(std::int64_t Width, std::size_t BitsPerPixel, std::size_t Pad) {
  const std::size_t bits = std::size_t(Width) * BitsPerPixel;
  return (bits + Pad - 1) / Pad * Pad / 8;
}

void ReverseBytesOfEachPixel(std::span<std::uint8_t> Row, std::size_t BytesPerPixel) {
  for (std::size_t i = 0; i + BytesPerPixel <= Row.size(); i += BytesPerPixel)
    std::reverse(Row.begin() + std::ptrdiff_t(i), Row.begin() + std::ptrdiff_t(i + BytesPerPixel));
}

}  // namespace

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
}

XcbScreenGrabber::~XcbScreenGrabber() {
  ReleaseSegment();
}

const IScreenDevice* XcbScreenGrabber::Device() {
  return xcb_connection_has_error(connection_) ? nullptr : device_.get();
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

bool XcbScreenGrabber::CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width,
                                std::int32_t Height, TBitmap& Target) {
  if (Width <= 0 || Height <= 0) return true;
  const ScreenSize root = RootSize();
  const auto clip = ClipBounds(X, Y, Width, Height, {0, 0, root.Width, root.Height});
  const bool whole = clip && clip->Width() == Width && clip->Height() == Height;
  if (!whole) {
    // What lies beyond the screen is black, as a grab of nothing there would give.
    const std::uint32_t black = device_->BlackPixel();
    for (std::int32_t row = 0; row < Height; ++row) {
      const auto line = Target.ScanLine(row);
      if (black == 0) {
        std::memset(line.data(), 0, line.size());
        continue;
      }
      for (std::size_t at = 0; at + bytesPerPixel_ <= line.size(); at += bytesPerPixel_)
        for (std::size_t b = 0; b < bytesPerPixel_; ++b)
          line[at + b] = std::uint8_t(black >> (8 * b));
    }
  }
  if (!clip) return !xcb_connection_has_error(connection_);

  const std::size_t targetX = std::size_t(std::int64_t{clip->Left} - X);
  const std::size_t targetY = std::size_t(std::int64_t{clip->Top} - Y);
  if (shmAvailable_ &&
      CopyShared(clip->Left, clip->Top, clip->Width(), clip->Height(), Target, targetX, targetY))
    return true;
  return CopyPlain(clip->Left, clip->Top, clip->Width(), clip->Height(), Target, targetX, targetY);
}

bool XcbScreenGrabber::EnsureSegment(std::size_t Bytes) {
  if (shmData_ != nullptr && shmSize_ >= Bytes) return true;
  ReleaseSegment();
  shmId_ = ::shmget(IPC_PRIVATE, Bytes, IPC_CREAT | 0600);
  if (shmId_ < 0) return false;
  void* address = ::shmat(shmId_, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    ::shmctl(shmId_, IPC_RMID, nullptr);
    shmId_ = -1;
    return false;
  }
  shmData_ = static_cast<std::uint8_t*>(address);
  shmSize_ = Bytes;
  segment_ = xcb_generate_id(connection_);
  const bool attached =
      xcb::Check(connection_,
                 xcb_shm_attach_checked(connection_, segment_, std::uint32_t(shmId_), 0)) == 0;
  // Marked for removal now: the segment goes away when both sides have detached, even if
  // this process ends without cleaning up.
  ::shmctl(shmId_, IPC_RMID, nullptr);
  if (!attached) {
    ::shmdt(shmData_);
    shmData_ = nullptr;
    shmSize_ = 0;
    shmId_ = -1;
    segment_ = 0;
    return false;
  }
  return true;
}

void XcbScreenGrabber::ReleaseSegment() {
  if (shmData_ == nullptr) return;
  if (segment_ != 0) xcb_shm_detach(connection_, segment_);
  xcb_flush(connection_);
  ::shmdt(shmData_);
  shmData_ = nullptr;
  shmSize_ = 0;
  shmId_ = -1;
  segment_ = 0;
}

bool XcbScreenGrabber::CopyShared(std::int64_t X, std::int64_t Y, std::int64_t Width,
                                  std::int64_t Height, TBitmap& Target, std::size_t TargetX,
                                  std::size_t TargetY) {
  const std::size_t stride =
      ServerStride(Width, bytesPerPixel_ * 8, std::size_t(device_->ScanlinePad()));
  if (!EnsureSegment(stride * std::size_t(Height))) {
    // Shared memory cannot be had here (another IPC namespace, limits): stay with GetImage.
    shmAvailable_ = false;
    return false;
  }
  // One request for the whole rectangle. (Bands in flight while the last one is copied gain
  // nothing: both copies are bound by the same memory.)
  const auto reply =
      xcb::Get(connection_, xcb_shm_get_image_reply,
               xcb_shm_get_image(connection_, device_->Root(), std::int16_t(X), std::int16_t(Y),
                                 std::uint16_t(Width), std::uint16_t(Height), ~0u,
                                 XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0));
  if (!reply) return false;
  CopyRows({shmData_, stride}, std::size_t(Height), std::size_t(Width) * bytesPerPixel_, Target,
           TargetX, TargetY);
  return true;
}

bool XcbScreenGrabber::CopyPlain(std::int64_t X, std::int64_t Y, std::int64_t Width,
                                 std::int64_t Height, TBitmap& Target, std::size_t TargetX,
                                 std::size_t TargetY) {
  const std::size_t stride =
      ServerStride(Width, bytesPerPixel_ * 8, std::size_t(device_->ScanlinePad()));
  const std::int64_t band = std::max<std::int64_t>(1, std::int64_t(kMaxPlainRequestBytes / stride));
  for (std::int64_t top = 0; top < Height; top += band) {
    const std::int64_t rows = std::min(band, Height - top);
    const auto reply = xcb::Get(
        connection_, xcb_get_image_reply,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, device_->Root(), std::int16_t(X),
                      std::int16_t(Y + top), std::uint16_t(Width), std::uint16_t(rows), ~0u));
    if (!reply) return false;
    const int length = xcb_get_image_data_length(reply.get());
    if (length < 0 || std::size_t(length) < stride * std::size_t(rows)) return false;
    CopyRows({xcb_get_image_data(reply.get()), stride}, std::size_t(rows),
             std::size_t(Width) * bytesPerPixel_, Target, TargetX, TargetY + std::size_t(top));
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
  if (device_->BigEndianPixels() && bytesPerPixel_ > 1) {
    for (std::size_t row = 0; row < Rows; ++row)
      ReverseBytesOfEachPixel(Target.ScanLine(int(TargetY + row)).subspan(offset, RowBytes),
                              bytesPerPixel_);
  }
}

}  // namespace snapdeck
