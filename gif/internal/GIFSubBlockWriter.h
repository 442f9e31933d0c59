#pragma once
// The streams through which a frame's codes reach the file: TGIFStream, a stream on another
// stream that refuses every operation (the platform stream's own answer, "Invalid stream
// operation"), and TGIFWriter, a write-only one that cuts what it is given into GIF data
// sub-blocks of at most 255 bytes.

#include <array>
#include <cstdint>
#include <string>

#include "platform/Stream.h"

namespace snapdeck {

class TGIFStream : public TStream {
 public:
  explicit TGIFStream(TStream& underlying) : Underlying(&underlying) {}
  std::string ClassName() const override { return "TGIFStream"; }

 protected:
  TStream* Underlying;  // the stream written to; not owned
};

class TGIFWriter final : public TGIFStream {
 public:
  using TGIFStream::TGIFStream;
  TGIFWriter(const TGIFWriter&) = delete;
  TGIFWriter& operator=(const TGIFWriter&) = delete;
  // Writes the pending sub-block as Close does, but a failure to write it is lost here: call
  // Close to see it.
  ~TGIFWriter() override;
  std::string ClassName() const override { return "TGIFWriter"; }

  // Takes all Count bytes; every sub-block that fills up is written at once.
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;

  void PutByte(std::uint8_t B) {
    Block[Fill++] = B;
    Dirty = true;
    if (Fill == Block.size()) EmitBlock();
  }

  // Writes the bytes not yet written as one sub-block (none when there are none). Raises
  // "Stream write error" when the underlying stream takes less.
  void EmitBlock();
  // Writes the last sub-block, if any; the writer takes no more bytes after it.
  void Close();

 private:
  // Block[0] is the count, Block[1..255] the data; Fill is the next free position.
  std::array<std::uint8_t, 256> Block{};
  std::size_t Fill = 1;
  bool Dirty = false;
};

}  // namespace snapdeck
