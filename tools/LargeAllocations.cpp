// Memory for snapdeck-convert's large buffers (the image's pixels) on transparent huge pages.
// A 4K capture touches some 60 MB; in 4 KB pages that is 15,000 page faults, which cost the
// short-lived process more time than the compression itself. Blocks of 1 MB and more are
// mapped on their own, aligned to 2 MB and advised as huge pages; smaller ones use malloc.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kLarge = std::size_t(1) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Every block starts with a header of this size that says how it was had.
constexpr std::size_t kHeader = 64;
constexpr std::uint64_t kMapped = 0x6d6170706564ull;    // "mapped"
constexpr std::uint64_t kMalloced = 0x6d616c6c6f63ull;  // "malloc"

struct THeader {
  std::uint64_t Kind;
  void* Base;
  std::size_t Length;
};
static_assert(sizeof(THeader) <= kHeader);

void* Allocate(std::size_t size) {
  if (size < kLarge) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) return nullptr;
    new (block) THeader{kMalloced, block, 0};
    return block + kHeader;
  }
  // A size so large that the mapping's length would wrap around cannot be had.
  if (size > SIZE_MAX - kHeader - kHugePage) return nullptr;
  const std::size_t length = size + kHeader + kHugePage;
  void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  // The first 2 MB boundary in the mapping, reached by pointer arithmetic from its start.
  const auto address = reinterpret_cast<std::uintptr_t>(base);
  auto* start = static_cast<unsigned char*>(base) + (kHugePage - address % kHugePage) % kHugePage;
  ::madvise(start, size + kHeader, MADV_HUGEPAGE);
  new (start) THeader{kMapped, base, length};
  return start + kHeader;
}

void Release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  auto* header = reinterpret_cast<THeader*>(static_cast<unsigned char*>(pointer) - kHeader);
  if (header->Kind == kMapped) {
    ::munmap(header->Base, header->Length);
  } else {
    std::free(header->Base);
  }
}

void* AllocateOrThrow(std::size_t size) {
  if (void* pointer = Allocate(size)) return pointer;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* pointer) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer) noexcept {
  Release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  Release(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  Release(pointer);
}
