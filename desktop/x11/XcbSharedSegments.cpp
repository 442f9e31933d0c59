// The segments behind the zero-copy grab: System V shared memory, attached by the server
// through MIT-SHM, marked for removal right after both sides have attached it.

#include "desktop/x11/XcbSharedSegments.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

#include "desktop/x11/Xcb.h"

namespace snapdeck {

class XcbSegmentPool::TSegment : public TPixelMemory {
 public:
  TSegment(const XcbSegmentPool* Owner, std::uint8_t* Data, std::size_t Size, xcb_shm_seg_t Id)
      : owner_(Owner), data_(Data), size_(Size), id_(Id) {}
  ~TSegment() override { ::shmdt(data_); }
  TSegment(const TSegment&) = delete;
  TSegment& operator=(const TSegment&) = delete;

  std::uint8_t* Data() override { return data_; }
  std::size_t Size() const override { return size_; }
  const XcbSegmentPool* Owner() const { return owner_; }
  xcb_shm_seg_t Id() const { return id_; }

 private:
  const XcbSegmentPool* owner_;
  std::uint8_t* data_;
  std::size_t size_;
  xcb_shm_seg_t id_;
};

XcbSegmentPool::XcbSegmentPool(xcb_connection_t* Connection) : connection_(Connection) {}

std::shared_ptr<XcbSegmentPool> XcbSegmentPool::Create(xcb_connection_t* Connection) {
  std::shared_ptr<XcbSegmentPool> pool(new XcbSegmentPool(Connection));
  pool->self_ = pool;
  return pool;
}

XcbSegmentPool::~XcbSegmentPool() {
  Close();
}

std::shared_ptr<TPixelMemory> XcbSegmentPool::Take(std::size_t Bytes) {
  std::unique_ptr<TSegment> segment;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (connection_ == nullptr || Bytes == 0) return nullptr;
    if (kept_ && kept_->Size() >= Bytes) {
      segment = std::move(kept_);
    } else if (kept_) {
      DetachLocked(kept_->Id());
      kept_.reset();
    }
  }
  if (!segment) {
    const int id = ::shmget(IPC_PRIVATE, Bytes, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* address = ::shmat(id, nullptr, 0);
    // shmat's failure value is the address -1.
    if (address == reinterpret_cast<void*>(-1)) {  // NOLINT(performance-no-int-to-ptr)
      ::shmctl(id, IPC_RMID, nullptr);
      return nullptr;
    }
    const std::lock_guard<std::mutex> hold(lock_);
    const xcb_shm_seg_t name = connection_ != nullptr ? xcb_generate_id(connection_) : 0;
    const bool attached =
        name != 0 && xcb::Check(connection_, xcb_shm_attach_checked(connection_, name,
                                                                    std::uint32_t(id), 0)) == 0;
    // Marked for removal now: the segment goes away when both sides have detached it, also
    // when this process ends without cleaning up.
    ::shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
      ::shmdt(address);
      return nullptr;
    }
    attached_.push_back(name);
    segment = std::make_unique<TSegment>(this, static_cast<std::uint8_t*>(address), Bytes, name);
  }
  // The last holder gives the segment back to the pool, which lives as long as any segment.
  std::shared_ptr<XcbSegmentPool> pool = self_.lock();
  return std::shared_ptr<TPixelMemory>(segment.release(), [pool](TPixelMemory* memory) {
    pool->GiveBack(static_cast<TSegment*>(memory));
  });
}

xcb_shm_seg_t XcbSegmentPool::ServerId(const TPixelMemory* Memory) {
  const auto* segment = dynamic_cast<const TSegment*>(Memory);
  if (segment == nullptr || segment->Owner() != this) return 0;
  const std::lock_guard<std::mutex> hold(lock_);
  return connection_ != nullptr ? segment->Id() : 0;
}

void XcbSegmentPool::GiveBack(TSegment* Segment) {
  std::unique_ptr<TSegment> owned(Segment);
  const std::lock_guard<std::mutex> hold(lock_);
  if (connection_ == nullptr) return;
  if (kept_) DetachLocked(kept_->Id());
  kept_ = std::move(owned);
}

void XcbSegmentPool::DetachLocked(xcb_shm_seg_t Id) {
  const auto at = std::find(attached_.begin(), attached_.end(), Id);
  if (at == attached_.end()) return;
  attached_.erase(at);
  if (connection_ != nullptr) {
    xcb_shm_detach(connection_, Id);
    xcb_flush(connection_);
  }
}

void XcbSegmentPool::Close() {
  const std::lock_guard<std::mutex> hold(lock_);
  if (connection_ == nullptr) return;
  for (const xcb_shm_seg_t id : attached_) xcb_shm_detach(connection_, id);
  xcb_flush(connection_);
  attached_.clear();
  connection_ = nullptr;
  kept_.reset();
}

std::size_t XcbSegmentPool::AttachedCount() {
  const std::lock_guard<std::mutex> hold(lock_);
  return attached_.size();
}

}  // namespace snapdeck
