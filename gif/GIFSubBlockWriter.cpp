// The sub-block writer: full blocks of 255 bytes go out as soon as they are full and the last,
// shorter one when the writer is closed; a block of count 0 is never written here, since the
// block terminator belongs to the image data section.

#include "GIFSubBlockWriter.h"

#include <algorithm>
#include <cstring>

namespace snapdeck {

TGIFWriter::~TGIFWriter() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report it; Close can.
  }
}

std::int64_t TGIFWriter::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(Buffer);
  std::int64_t left = Count;
  while (left > 0) {
    const std::size_t room = Block.size() - Fill;
    const std::size_t part = std::min(room, static_cast<std::size_t>(left));
    std::memcpy(Block.data() + Fill, bytes, part);
    Dirty = true;
    Fill += part;
    bytes += part;
    left -= static_cast<std::int64_t>(part);
    if (Fill == Block.size()) EmitBlock();
  }
  return Count;
}

void TGIFWriter::EmitBlock() {
  if (Fill <= 1) return;
  // Data Sub-block: Block Size, then the data values
  Block[0] = static_cast<std::uint8_t>(Fill - 1);
  const std::size_t size = Fill;
  Fill = 1;
  Dirty = false;
  Underlying->WriteBuffer(Block.data(), static_cast<std::int64_t>(size));
}

void TGIFWriter::Close() {
  if (Dirty) EmitBlock();
}

}  // namespace snapdeck
