#pragma once
// Shared-memory segments (MIT-SHM) attached in this process and on the X server, handed out as
// the pixel memory of bitmaps: the server writes a grab straight into a bitmap's rows. A
// segment stays attached while a bitmap holds it; the one given back last is kept for the next
// grab, any other is detached and removed at once. Each segment is marked for removal as soon
// as both sides have it, so none outlives the process, however it ends.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/PixelMemory.h"

namespace snapdeck {

class XcbSegmentPool {
 public:
  // The connection must stay open until Close.
  static std::shared_ptr<XcbSegmentPool> Create(xcb_connection_t* Connection);
  ~XcbSegmentPool();
  XcbSegmentPool(const XcbSegmentPool&) = delete;
  XcbSegmentPool& operator=(const XcbSegmentPool&) = delete;

  // A segment of at least Bytes (at least 1): the one kept when it is large enough, otherwise a
  // new one. nullptr when none can be had: the system gives no segment (limits, another IPC
  // namespace), the server does not attach it, or the pool is closed.
  std::shared_ptr<TPixelMemory> Take(std::size_t Bytes);

  // The server's name of Memory when it is a segment of this pool that is still attached there;
  // 0 otherwise.
  xcb_shm_seg_t ServerId(const TPixelMemory* Memory);

  // Detaches every segment on the server and sends nothing more from now on. Segments that
  // bitmaps still hold stay readable and writable here until they are given back.
  void Close();

  // How many segments are attached on the server now (those held and the one kept).
  std::size_t AttachedCount();

 private:
  class TSegment;
  explicit XcbSegmentPool(xcb_connection_t* Connection);
  // Called when the last holder of a segment lets it go.
  void GiveBack(TSegment* Segment);
  // Detaches Id on the server and forgets it; the lock is held.
  void DetachLocked(xcb_shm_seg_t Id);

  std::weak_ptr<XcbSegmentPool> self_;
  std::mutex lock_;
  xcb_connection_t* connection_;  // nullptr once closed
  std::unique_ptr<TSegment> kept_;
  std::vector<xcb_shm_seg_t> attached_;
};

}  // namespace snapdeck
