#pragma once
// The base of the encoders of a frame's image data: the code sizes, the packing of codes into
// bytes (least significant bit first) through the sub-block writer, and the order in which the
// indices are read (memory order, or the four passes of an interlaced frame). The dictionary
// and the run-length encoders derive from it; CreateGIFEncoder picks one by TDataCoding.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>

#include "GIFSubBlockWriter.h"
#include "gif/GIFTypes.h"

namespace snapdeck {

class TStream;

// Raised for an index at or above the number of valid indices.
inline constexpr const char* sColorNotInColorTable = "Color not in color table";
// Raised when the index data holds fewer indices than the frame has pixels.
inline constexpr const char* sIndexDataTooShort = "Image data is smaller than the frame";

class TGIFEncoder {
 public:
  // The largest code of the 12-bit code table, which is never assigned: the table is full once
  // code 4094 has been given out.
  static constexpr std::uint16_t MaxCode = 4095;
  static constexpr unsigned MaxWidth = 12;

  TGIFEncoder() = default;
  TGIFEncoder(const TGIFEncoder&) = delete;
  TGIFEncoder& operator=(const TGIFEncoder&) = delete;
  virtual ~TGIFEncoder();

  // Writes the whole image data section of a frame to OutStream: the minimum code size byte,
  // the codes in data sub-blocks and the block terminator. IndexData holds one index per
  // pixel, rows top to bottom without gaps; when it is empty, or the frame has no pixels, the
  // section holds only the end code. MinCodeSize is taken into 2..8; indices at or above
  // IndexLimit (or 2^MinCodeSize) raise "Color not in color table" where they are met, after
  // the whole bytes of the codes before them have reached the stream (no end code and no
  // terminator follow). Index data shorter than the frame raises before anything is written.
  // Every byte goes out with the strict write, so a short write raises "Stream write error".
  void EncodeImage(TStream& outStream, unsigned minCodeSize, std::uint32_t indexLimit,
                   std::span<const std::uint8_t> indexData, bool interlaced,
                   std::uint32_t imageWidth, std::uint32_t imageHeight);

  // The same for a frame that is not interlaced, whose indices come from Next a piece at a time
  // in pixel order, so that they can be made while the ones before are encoded. Next is called
  // until the pieces hold ImageWidth x ImageHeight indices (never when the frame has no
  // pixels); an empty piece before that raises "Image data is smaller than the frame", after the
  // codes so far have reached the stream. The bytes are those of EncodeImage on the pieces
  // joined.
  using TIndexSource = std::function<std::span<const std::uint8_t>()>;
  void EncodeImageFrom(TStream& outStream, unsigned minCodeSize, std::uint32_t indexLimit,
                       const TIndexSource& Next, std::uint32_t imageWidth,
                       std::uint32_t imageHeight);

  static constexpr std::uint32_t CodeMask(unsigned Bits) { return (1u << Bits) - 1; }

 protected:
  // Packs Code at the current width; the end code also flushes the last partial byte.
  virtual void EmitCode(std::uint16_t Code);
  // Writes a clear code and starts the code table again.
  virtual void ResetTable() = 0;
  // Encodes every index of the frame, from the first clear code up to the last data code.
  virtual void EncodePixels() = 0;

  // The indices of the frame in pixel order, a piece at a time: the whole frame when it is not
  // interlaced, one row when it is. Empty when the frame is done.
  std::span<const std::uint8_t> FirstSpan();
  std::span<const std::uint8_t> NextSpan();

  // Raises "Color not in color table".
  [[noreturn]] static void ColorNotInTable();

  // Adds Code at CodeWidth bits above the pending bits. Whole bytes gather in Packed (eight
  // are stored each time, the ones beyond the whole bytes are overwritten later) and go to
  // the sub-block writer when it is nearly full.
  void PackCode(std::uint16_t Code) {
    std::uint8_t* out = Packed.data() + PackedCount;
    PackInto(BitAccumulator, PendingBits, out, Code, CodeWidth);
    PackedCount = static_cast<std::size_t>(out - Packed.data());
    if (PackedCount >= kPackedFlush) FlushPacked();
  }
  // Code at Width bits above the Pending bits of Bits, the whole bytes stored at Out and passed
  // over; on the members (PackCode) or on copies that a loop keeps in registers.
  static void PackInto(std::uint64_t& Bits, unsigned& Pending, std::uint8_t*& Out,
                       std::uint32_t Code, unsigned Width) {
    Bits |= std::uint64_t{Code} << Pending;
    Pending += Width;
    StoreBits(Out, Bits);
    const unsigned whole = Pending >> 3;
    Out += whole;
    Bits >>= 8 * whole;
    Pending &= 7;
  }
  // The eight bytes of Bits at Out, least significant first.
  static void StoreBits(std::uint8_t* Out, std::uint64_t Bits) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(Out, &Bits, sizeof Bits);
    } else {
      for (unsigned i = 0; i < 8; ++i) Out[i] = static_cast<std::uint8_t>(Bits >> (8 * i));
    }
  }
  // Passes the whole bytes made so far to the sub-block writer; with Last, also the last,
  // partly filled byte (its high bits zero).
  void FlushPacked(bool Last = false);

  std::uint32_t IndexLimit = 0;
  unsigned MinCodeSize = 0;
  TStream* OutStream = nullptr;
  std::uint32_t ImageWidth = 0;
  std::uint32_t ImageHeight = 0;
  bool Interlaced = false;
  std::span<const std::uint8_t> IndexData;
  std::unique_ptr<TGIFWriter> BlockWriter;
  std::uint64_t BitAccumulator = 0;
  unsigned PendingBits = 0;
  // Room for the bytes of the accumulator beyond the flush mark.
  static constexpr std::size_t kPackedFlush = 4096;
  std::array<std::uint8_t, kPackedFlush + 8> Packed{};
  std::size_t PackedCount = 0;
  unsigned CodeWidth = 0;
  unsigned StartWidth = 0;
  std::uint32_t WidthLimit = 0;
  bool ResetPending = false;
  std::uint16_t ResetCode = 0;
  std::uint16_t EndCode = 0;
  std::uint16_t FirstFreeCode = 0;
  std::uint32_t CurrentRow = 0;
  unsigned PassIndex = 0;

 private:
  // Moves CurrentRow to the next row of an interlaced frame, on to the first row of the next
  // pass that has rows when a pass is done; false when no row is left.
  bool NextRow();
  std::span<const std::uint8_t> Row(std::uint32_t RowIndex) const;
  // Everything after the arguments are stored: the section from the minimum code size byte.
  void EncodeSection(bool HasPixels);
  // The next piece from Source, within the frame's pixels; empty once they are all given.
  std::span<const std::uint8_t> NextFromSource();

  const TIndexSource* Source = nullptr;
  std::uint64_t SourceLeft = 0;  // indices Source has still to give
};

// The encoder that DataCoding names: the run-length encoder for dcRunLength, the dictionary
// encoder for every other value.
std::unique_ptr<TGIFEncoder> CreateGIFEncoder(TDataCoding DataCoding);

}  // namespace snapdeck
