// The base stream: the refusing plain operations and the strict transfers built on them.

#include "platform/Stream.h"

#include <algorithm>
#include <array>

#include "platform/Exception.h"
#include "platform/Messages.h"

namespace snapdeck {

std::int64_t TStream::Read(void*, std::int64_t) {
  throw Exception(kInvalidStreamOperation);
}
std::int64_t TStream::Write(const void*, std::int64_t) {
  throw Exception(kInvalidStreamOperation);
}
std::int64_t TStream::Seek(std::int64_t, TSeekOrigin) {
  throw Exception(kInvalidStreamOperation);
}

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  if (Count <= 0) return;
  if (Read(Buffer, Count) != Count) throw EReadError(kReadError);
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return;
  if (Write(Buffer, Count) != Count) throw EWriteError(WriteErrorText());
}

std::string TStream::WriteErrorText() const {
  return kWriteError;
}

void TStream::WriteBuffers(std::span<const std::span<const std::uint8_t>> Parts) {
  for (const auto& part : Parts) WriteBuffer(part);
}

std::int64_t TStream::Size() {
  const std::int64_t pos = Seek(0, soCurrent);
  const std::int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) {
  throw Exception(kInvalidStreamOperation);
}

std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  std::array<std::uint8_t, std::size_t{64} * 1024> buffer;
  std::int64_t left = Count;
  while (left > 0) {
    const auto n = std::min<std::int64_t>(left, std::int64_t(buffer.size()));
    Source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return Count;
}

}  // namespace snapdeck
