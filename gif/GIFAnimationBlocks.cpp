// The fixed blocks of an animated file, byte by byte.

#include "GIFAnimationBlocks.h"

#include <array>

#include "platform/Stream.h"

namespace snapdeck {

namespace {

void PutWord(std::uint8_t* At, int Value) {
  At[0] = static_cast<std::uint8_t>(Value);
  At[1] = static_cast<std::uint8_t>(Value >> 8);
}

// Offset of the delay inside a frame's head: introducer, label, block size, packed fields.
constexpr std::size_t kDelayOffset = 4;

}  // namespace

void WriteAnimationHeader(TStream& Stream, int Width, int Height) {
  std::array<std::uint8_t, kGlobalTableOffset + 768 + 19> head{};
  // Header: Signature and Version.
  const char* version = "GIF89a";
  std::copy(version, version + 6, head.begin());
  // Logical Screen Descriptor: Logical Screen Width and Height.
  PutWord(&head[6], Width);
  PutWord(&head[8], Height);
  // Packed Fields: Global Color Table Flag, Color Resolution 8 bits, Sort Flag off, Size of
  // Global Color Table 256 entries.
  head[10] = 0x80 | (7 << 4) | 7;
  // Background Color Index and Pixel Aspect Ratio.
  head[11] = 0;
  head[12] = 0;
  // Global Color Table: left black here, written at the end.
  std::uint8_t* loop = &head[kGlobalTableOffset + 768];
  // Application Extension: Extension Introducer, Extension Label, Block Size 11, Application
  // Identifier and Authentication Code.
  const std::array<std::uint8_t, 14> application{0x21, 0xFF, 11,  'N', 'E', 'T', 'S',
                                                 'C',  'A',  'P', 'E', '2', '.', '0'};
  std::copy(application.begin(), application.end(), loop);
  // Application Data: a sub-block of 3 bytes, sub-block ID 1 and the loop count 0 (for ever),
  // then the Block Terminator.
  loop[14] = 3;
  loop[15] = 1;
  PutWord(&loop[16], 0);
  loop[18] = 0;
  Stream.WriteBuffer(head);
}

void AppendFrameHead(std::vector<std::uint8_t>& Out, const TGIFFrameRect& Rect,
                     std::uint8_t TransparentIndex, std::span<const std::uint8_t> LocalTable,
                     int TableBits) {
  std::array<std::uint8_t, 18> head{};
  // Graphic Control Extension: Extension Introducer, Graphic Control Label, Block Size.
  head[0] = 0x21;
  head[1] = 0xF9;
  head[2] = 4;
  // Packed Fields: Disposal Method 1 (do not dispose), no User Input, Transparent Color Flag.
  head[3] = (1 << 2) | 1;
  // Delay Time, set when the next frame comes.
  PutWord(&head[kDelayOffset], 0);
  // Transparent Color Index, Block Terminator.
  head[6] = TransparentIndex;
  head[7] = 0;
  // Image Descriptor: Image Separator, Left, Top, Width, Height.
  head[8] = 0x2C;
  PutWord(&head[9], Rect.Left);
  PutWord(&head[11], Rect.Top);
  PutWord(&head[13], Rect.Width);
  PutWord(&head[15], Rect.Height);
  // Packed Fields: Local Color Table Flag and Size of Local Color Table; not interlaced.
  head[17] = LocalTable.empty() ? 0 : static_cast<std::uint8_t>(0x80 | (TableBits - 1));
  Out.insert(Out.end(), head.begin(), head.end());
  if (LocalTable.empty()) return;
  // Local Color Table, black up to 2^TableBits entries.
  Out.insert(Out.end(), LocalTable.begin(), LocalTable.end());
  Out.resize(Out.size() + 3 * (std::size_t{1} << TableBits) - LocalTable.size(), 0);
}

void SetFrameDelay(std::span<std::uint8_t> Frame, std::uint16_t Delay) {
  PutWord(&Frame[kDelayOffset], Delay);
}

void WriteFrameDelay(TStream& Stream, std::int64_t FrameStart, std::uint16_t Delay) {
  std::array<std::uint8_t, 2> word{};
  PutWord(word.data(), Delay);
  const std::int64_t end = Stream.Position();
  Stream.SetPosition(FrameStart + static_cast<std::int64_t>(kDelayOffset));
  Stream.WriteBuffer(word);
  Stream.SetPosition(end);
}

int TableBitsFor(int Count, int MinBits) {
  int bits = MinBits;
  while (bits < 8 && (1 << bits) < Count) ++bits;
  return bits;
}

}  // namespace snapdeck
