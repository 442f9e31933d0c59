#pragma once
// The X display as the program's screen: copies of root-window rectangles through shared
// memory (MIT-SHM) where the server offers it, otherwise through plain GetImage requests, and
// the size of the primary display from RandR. With shared memory the server writes the rows
// straight into the bitmap, whose pixels then live in the segment (see XcbSharedSegments.h).

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "desktop/ScreenGrabber.h"
#include "desktop/x11/X11Texts.h"
#include "desktop/x11/XcbScreenDevice.h"
#include "desktop/x11/XcbSharedSegments.h"

namespace snapdeck {

class XcbScreenGrabber : public IScreenGrabber {
 public:
  // Grabs the root window of Device's screen. AllowSharedMemory false keeps to GetImage.
  explicit XcbScreenGrabber(std::shared_ptr<const XcbScreenDevice> Device,
                            bool AllowSharedMemory = true);
  ~XcbScreenGrabber() override;
  XcbScreenGrabber(const XcbScreenGrabber&) = delete;
  XcbScreenGrabber& operator=(const XcbScreenGrabber&) = delete;

  // nullptr once the connection is broken.
  const IScreenDevice* Device() override;
  // kXServerClosed once the connection is broken.
  std::string UnreadableReason() override;
  int ConnectionDescriptor() override;
  // The size of RandR's primary output; the root window's where RandR names none.
  ScreenSize PrimaryScreenSize() override;
  // RandR's monitors (or lit outputs); one unnamed monitor of the root window without RandR.
  std::vector<TMonitor> Monitors() override;
  // The root window.
  TRect WholeScreen() override;
  // The _NET_WM_CM_S<screen> selection has an owner.
  bool Composited() override;
  // Plain GetImage copies tell Ready of each band of rows as it is copied.
  void ReportRowsTo(TRowsReady* Ready) override { rowsReady_ = Ready; }
  // Clips the rectangle to the root window and fills what lies outside with black.
  bool CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height,
                TBitmap& Target) override;

  // Whether the last grab (or the next, before any) goes through shared memory.
  bool UsesSharedMemory() const { return shmAvailable_; }
  // How many shared segments are attached on the server now: one for each bitmap whose pixels
  // live in one, and one kept for the next grab.
  std::size_t AttachedSegments() const;

 private:
  struct Image {
    const std::uint8_t* Data = nullptr;
    std::size_t Stride = 0;
  };
  struct Clip;
  ScreenSize RootSize();
  bool GrabInPlace(const Clip& Area, TBitmap& Target);
  bool CopyShared(const Clip& Area, TBitmap& Target);
  bool CopyPlain(const Clip& Area, TBitmap& Target);
  bool ShmGetImage(const Clip& Area, xcb_shm_seg_t Segment, std::size_t Offset);
  void CopyRows(const Image& Source, std::size_t Rows, std::size_t RowBytes, TBitmap& Target,
                std::size_t TargetX, std::size_t TargetY) const;
  void FillBlack(std::span<std::uint8_t> Line) const;
  void ReverseBytes(std::uint8_t* Rows, std::size_t Count, std::size_t Stride,
                    std::size_t RowBytes) const;

  std::shared_ptr<const XcbScreenDevice> device_;
  xcb_connection_t* connection_;
  std::size_t bytesPerPixel_;
  bool shmAvailable_ = false;
  std::shared_ptr<XcbSegmentPool> segments_;
  TRowsReady* rowsReady_ = nullptr;
};

}  // namespace snapdeck
