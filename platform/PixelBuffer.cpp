// The memory of a bitmap's pixels. Images of a megabyte and more get a private mapping of their
// own: the kernel hands it out zeroed, so a zeroed image costs no pass of its own, it goes back
// to the system as soon as the image goes, and it is advised as huge pages, which a capture of
// several megabytes touches with a few hundred page faults instead of thousands. Under the
// sanitizers every buffer comes from malloc, where they can check it.

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/BitmapImage.h"

#if defined(__SANITIZE_ADDRESS__)
#define SNAPDECK_PIXELS_FROM_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define SNAPDECK_PIXELS_FROM_MALLOC 1
#endif
#endif

namespace snapdeck {

#ifndef SNAPDECK_PIXELS_FROM_MALLOC
namespace {

constexpr std::size_t kMappedFrom = std::size_t(1) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kPage = 4096;

// A mapping of at least Bytes whose start lies on a huge-page boundary; Length gets its length.
// The length goes up to whole huge pages where that adds at most a quarter: a last huge page
// that the mapping covers only in part would be faulted in page by page.
std::uint8_t* MapAligned(std::size_t Bytes, std::size_t& Length) {
  std::size_t length = (Bytes + kPage - 1) / kPage * kPage;
  const std::size_t whole = (Bytes + kHugePage - 1) / kHugePage * kHugePage;
  if (whole - length <= length / 4) length = whole;
  const std::size_t reserve = length + kHugePage;
  void* base = ::mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(base);
  const std::size_t skip = ((address + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1)) - address;
  // What lies before the boundary and after the length goes back at once.
  if (skip > 0) ::munmap(base, skip);
  auto* data = static_cast<std::uint8_t*>(base) + skip;
  if (reserve > skip + length) ::munmap(data + length, reserve - skip - length);
  (void)::madvise(data, length, MADV_HUGEPAGE);
  Length = length;
  return data;
}

}  // namespace
#endif

TPixelBuffer::TPixelBuffer(std::size_t Bytes, bool Zeroed) {
  if (Bytes == 0) return;
#ifndef SNAPDECK_PIXELS_FROM_MALLOC
  if (Bytes >= kMappedFrom) {
    data_ = MapAligned(Bytes, mapped_);
    if (data_ == nullptr) throw std::bad_alloc();
    size_ = Bytes;
    return;
  }
#endif
  data_ = static_cast<std::uint8_t*>(Zeroed ? std::calloc(Bytes, 1) : std::malloc(Bytes));
  if (data_ == nullptr) throw std::bad_alloc();
  size_ = Bytes;
}

TPixelBuffer::TPixelBuffer(std::shared_ptr<TPixelMemory> Memory, std::size_t Bytes) noexcept
    : data_(Memory ? Memory->Data() : nullptr),
      size_(Memory ? Bytes : 0),
      memory_(std::move(Memory)) {}

TPixelBuffer::TPixelBuffer(const TPixelBuffer& Other) : TPixelBuffer(Other.size_, false) {
  if (size_ != 0) std::memcpy(data_, Other.data_, size_);
}

TPixelBuffer& TPixelBuffer::operator=(const TPixelBuffer& Other) {
  if (this != &Other) *this = TPixelBuffer(Other);
  return *this;
}

TPixelBuffer::TPixelBuffer(TPixelBuffer&& Other) noexcept
    : data_(std::exchange(Other.data_, nullptr)),
      size_(std::exchange(Other.size_, 0)),
      mapped_(std::exchange(Other.mapped_, 0)),
      memory_(std::move(Other.memory_)) {}

TPixelBuffer& TPixelBuffer::operator=(TPixelBuffer&& Other) noexcept {
  if (this != &Other) {
    Release();
    data_ = std::exchange(Other.data_, nullptr);
    size_ = std::exchange(Other.size_, 0);
    mapped_ = std::exchange(Other.mapped_, 0);
    memory_ = std::move(Other.memory_);
  }
  return *this;
}

TPixelBuffer::~TPixelBuffer() {
  Release();
}

void TPixelBuffer::Release() noexcept {
  if (memory_) {
    memory_.reset();
  } else if (mapped_ != 0) {
    ::munmap(data_, mapped_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

}  // namespace snapdeck
