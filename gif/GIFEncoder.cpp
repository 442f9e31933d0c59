// The part of the image data section that every encoder shares: the code sizes, the minimum
// code size byte and the block terminator, the bit packing, and the pixel order.

#include "GIFEncoder.h"

#include <algorithm>
#include <array>

#include "LZWEncoder.h"
#include "RLEEncoder.h"
#include "platform/Stream.h"

namespace snapdeck {

namespace {

// First row and row step of each of the four passes of an interlaced frame.
constexpr std::array<std::uint32_t, 4> kPassStart = {0, 4, 2, 1};
constexpr std::array<std::uint32_t, 4> kPassStep = {8, 8, 4, 2};

void WriteByte(TStream& stream, std::uint8_t value) {
  stream.WriteBuffer(&value, 1);
}

}  // namespace

TGIFEncoder::~TGIFEncoder() = default;

void TGIFEncoder::ColorNotInTable() {
  throw GIFException(sColorNotInColorTable);
}

void TGIFEncoder::EncodeImage(TStream& outStream, unsigned minCodeSize, std::uint32_t indexLimit,
                              std::span<const std::uint8_t> indexData, bool interlaced,
                              std::uint32_t imageWidth, std::uint32_t imageHeight) {
  OutStream = &outStream;
  MinCodeSize = std::clamp(minCodeSize, 2u, 8u);
  IndexLimit = std::min(indexLimit, std::uint32_t{1} << MinCodeSize);
  IndexData = indexData;
  Interlaced = interlaced;
  ImageWidth = imageWidth;
  ImageHeight = imageHeight;
  Source = nullptr;
  const std::uint64_t pixelCount = std::uint64_t{ImageWidth} * ImageHeight;
  const bool hasPixels = !IndexData.empty() && pixelCount > 0;
  if (hasPixels && IndexData.size() < pixelCount) throw GIFException(sIndexDataTooShort);
  EncodeSection(hasPixels);
}

void TGIFEncoder::EncodeImageFrom(TStream& outStream, unsigned minCodeSize,
                                  std::uint32_t indexLimit, const TIndexSource& Next,
                                  std::uint32_t imageWidth, std::uint32_t imageHeight) {
  OutStream = &outStream;
  MinCodeSize = std::clamp(minCodeSize, 2u, 8u);
  IndexLimit = std::min(indexLimit, std::uint32_t{1} << MinCodeSize);
  IndexData = {};
  Interlaced = false;
  ImageWidth = imageWidth;
  ImageHeight = imageHeight;
  Source = &Next;
  SourceLeft = std::uint64_t{ImageWidth} * ImageHeight;
  struct TForget {
    const TIndexSource*& Source;
    ~TForget() { Source = nullptr; }
  } forget{Source};
  EncodeSection(SourceLeft > 0);
}

void TGIFEncoder::EncodeSection(bool HasPixels) {
  // Image Data: LZW Minimum Code Size
  WriteByte(*OutStream, static_cast<std::uint8_t>(MinCodeSize));

  StartWidth = MinCodeSize + 1;
  CodeWidth = StartWidth;
  WidthLimit = CodeMask(CodeWidth);
  ResetCode = static_cast<std::uint16_t>(1u << MinCodeSize);
  EndCode = static_cast<std::uint16_t>(ResetCode + 1);
  FirstFreeCode = static_cast<std::uint16_t>(ResetCode + 2);
  BitAccumulator = 0;
  PendingBits = 0;
  PackedCount = 0;
  ResetPending = false;
  CurrentRow = 0;
  PassIndex = 0;

  BlockWriter = std::make_unique<TGIFWriter>(*OutStream);
  try {
    if (HasPixels) EncodePixels();
    if (Source != nullptr && SourceLeft > 0) throw GIFException(sIndexDataTooShort);
    EmitCode(EndCode);
  } catch (...) {
    // The whole bytes made so far still reach the stream as a last sub-block; a failure to
    // write them must not hide the failure that stopped the encoding.
    try {
      FlushPacked();
      BlockWriter->Close();
    } catch (...) {
    }
    BlockWriter.reset();
    throw;
  }
  BlockWriter->Close();
  BlockWriter.reset();

  // Block Terminator
  WriteByte(*OutStream, 0);
}

void TGIFEncoder::EmitCode(std::uint16_t Code) {
  PackCode(Code);
  // The bits left over after the end code fill one more byte.
  if (Code == EndCode) FlushPacked(true);
}

void TGIFEncoder::FlushPacked(bool Last) {
  while (PendingBits >= 8 || (Last && PendingBits > 0)) {
    Packed[PackedCount++] = static_cast<std::uint8_t>(BitAccumulator);
    BitAccumulator >>= 8;
    PendingBits = PendingBits > 8 ? PendingBits - 8 : 0;
  }
  const std::size_t count = PackedCount;
  PackedCount = 0;
  BlockWriter->Write(Packed.data(), static_cast<std::int64_t>(count));
}

std::span<const std::uint8_t> TGIFEncoder::Row(std::uint32_t RowIndex) const {
  return IndexData.subspan(std::size_t{RowIndex} * ImageWidth, ImageWidth);
}

std::span<const std::uint8_t> TGIFEncoder::NextFromSource() {
  if (SourceLeft == 0) return {};
  std::span<const std::uint8_t> piece = (*Source)();
  if (piece.size() > SourceLeft) piece = piece.first(SourceLeft);
  SourceLeft -= piece.size();
  return piece;
}

std::span<const std::uint8_t> TGIFEncoder::FirstSpan() {
  CurrentRow = 0;
  PassIndex = 0;
  if (Source != nullptr) {
    // The first index starts the first string, so the first piece must hold one.
    std::span<const std::uint8_t> piece = NextFromSource();
    if (piece.empty()) throw GIFException(sIndexDataTooShort);
    return piece;
  }
  if (!Interlaced) return IndexData.first(std::size_t{ImageWidth} * ImageHeight);
  return Row(0);
}

std::span<const std::uint8_t> TGIFEncoder::NextSpan() {
  if (Source != nullptr) return NextFromSource();
  if (!Interlaced || !NextRow()) return {};
  return Row(CurrentRow);
}

bool TGIFEncoder::NextRow() {
  if (CurrentRow >= ImageHeight && PassIndex == 3) return false;
  CurrentRow += kPassStep[PassIndex];
  while (CurrentRow >= ImageHeight && PassIndex < 3) {
    ++PassIndex;
    CurrentRow = kPassStart[PassIndex];
  }
  return CurrentRow < ImageHeight;
}

std::unique_ptr<TGIFEncoder> CreateGIFEncoder(TDataCoding DataCoding) {
  if (DataCoding == dcRunLength) return std::make_unique<TRLEEncoder>();
  return std::make_unique<TLZWEncoder>();
}

}  // namespace snapdeck
