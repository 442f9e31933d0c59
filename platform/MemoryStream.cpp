// The memory stream: a byte vector with a position that may stand past its end.

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/Messages.h"
#include "platform/Stream.h"

namespace snapdeck {

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count) {
  const auto size = std::int64_t(bytes_.size());
  if (Count <= 0 || position_ >= size) return 0;
  const std::int64_t n = std::min(Count, size - position_);
  std::memcpy(Buffer, bytes_.data() + position_, std::size_t(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  if (Count > std::numeric_limits<std::int64_t>::max() - position_)
    throw EOutOfMemory(kMemoryStreamError);
  const std::int64_t end = position_ + Count;
  if (end > std::int64_t(bytes_.size())) {
    // Bytes that come from this stream's own memory are copied out before it may move.
    const auto* src = static_cast<const std::uint8_t*>(Buffer);
    if (!bytes_.empty() && src >= bytes_.data() && src < bytes_.data() + bytes_.size()) {
      const std::vector<std::uint8_t> copy(src, src + Count);
      SetSize(end);
      std::memcpy(bytes_.data() + position_, copy.data(), copy.size());
      position_ = end;
      return Count;
    }
    SetSize(end);
  }
  std::memmove(bytes_.data() + position_, Buffer, std::size_t(Count));
  position_ = end;
  return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t base = 0;
  if (Origin == soCurrent) base = position_;
  if (Origin == soEnd) base = std::int64_t(bytes_.size());
  if ((Offset < 0 && base + Offset < 0) ||
      (Offset > 0 && Offset > std::numeric_limits<std::int64_t>::max() - base))
    throw EStreamError(kInvalidStreamOperation);
  position_ = base + Offset;
  return position_;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0) throw EStreamError(kInvalidStreamOperation);
  if (std::uint64_t(NewSize) > bytes_.max_size()) throw EOutOfMemory(kMemoryStreamError);
  try {
    if (std::size_t(NewSize) > bytes_.capacity()) {
      // Grow by at least half again, so that many small writes stay linear.
      bytes_.reserve(std::max(std::size_t(NewSize), bytes_.capacity() + bytes_.capacity() / 2));
    }
    bytes_.resize(std::size_t(NewSize));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(kMemoryStreamError);
  } catch (const std::length_error&) {
    throw EOutOfMemory(kMemoryStreamError);
  }
  if (position_ > NewSize) position_ = NewSize;
}

void TMemoryStream::Clear() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  position_ = 0;
}

std::vector<std::uint8_t> TMemoryStream::TakeBytes() {
  std::vector<std::uint8_t> out = std::move(bytes_);
  bytes_.clear();
  position_ = 0;
  return out;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  const std::int64_t size = Stream.Size();
  SetSize(size);
  position_ = 0;
  Stream.ReadBuffer(bytes_.data(), size);
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream file(FileName, fmOpenRead);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& Stream) const {
  Stream.WriteBuffer(bytes_.data(), std::int64_t(bytes_.size()));
}

void TMemoryStream::SaveToFile(const std::string& FileName) const {
  WriteFileSafely(FileName, [this](TStream& s) { SaveToStream(s); });
}

}  // namespace snapdeck
