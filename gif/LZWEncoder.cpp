// The dictionary encoder. Its output is fixed by what the code table holds, never by how the
// table is kept: the strings live in a hashed table whose searches always end, and a run of equal
// indices is covered in one step through the chains of the run table, which give the same
// codes as the plain one-index-at-a-time walk.

#include "LZWEncoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace snapdeck {

namespace {

constexpr std::size_t kCodeCount = 4096;
constexpr std::ptrdiff_t kShortRun = 4;

// Whether the kShortRun indices at Pos are all Value.
bool StartsRun(const std::uint8_t* Pos, std::uint8_t Value) {
  std::uint32_t word;
  std::memcpy(&word, Pos, sizeof word);
  return word == 0x01010101u * Value;
}

// The end of the run of Value that starts at Pos, at most End.
const std::uint8_t* RunEnd(const std::uint8_t* Pos, const std::uint8_t* End, std::uint8_t Value) {
  const std::uint64_t pattern = 0x0101010101010101ull * Value;
  while (End - Pos >= 8) {
    std::uint64_t word;
    std::memcpy(&word, Pos, sizeof word);
    const std::uint64_t differ = word ^ pattern;
    if (differ != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return Pos + (std::countr_zero(differ) >> 3);
      } else {
        return Pos + (std::countl_zero(differ) >> 3);
      }
    }
    Pos += 8;
  }
  while (Pos != End && *Pos == Value) ++Pos;
  return Pos;
}

}  // namespace

void TLZWEncoder::EmitCode(std::uint16_t Code) {
  TGIFEncoder::EmitCode(Code);
  if (NextCode > WidthLimit || ResetPending) NextWidth();
}

void TLZWEncoder::NextWidth() {
  if (ResetPending) {
    CodeWidth = StartWidth;
    WidthLimit = CodeMask(StartWidth);
    ResetPending = false;
  } else {
    ++CodeWidth;
    // At 12 bits the limit is out of reach, so the width never grows past it.
    WidthLimit = CodeWidth == MaxWidth ? kCodeCount : CodeMask(CodeWidth);
  }
}

void TLZWEncoder::ResetTable() {
  ResetPending = true;
  // The clear code goes out at the width in use; the width then returns to the start width.
  Emit(ResetCode);
  Dictionary->Reset();
  Runs->Reset(NextCode);
  NextCode = FirstFreeCode;
}

void TLZWEncoder::EncodePixels() {
  Dictionary = std::make_unique<TStringTable>();
  Runs = std::make_unique<TRunTable>();
  NextCode = FirstFreeCode;
  // Every frame's data starts with a clear code.
  ResetTable();
  // Indices are bytes, so with 256 valid indices none can be out of range.
  if (IndexLimit >= 256) {
    Compress<false>();
  } else {
    Compress<true>();
  }
  Emit(CurrentCode);
  Dictionary.reset();
  Runs.reset();
}

template <bool CheckIndex>
void TLZWEncoder::Compress() {
  std::span<const std::uint8_t> indices = FirstSpan();
  const std::uint8_t first = indices.front();
  if (CheckIndex && first >= IndexLimit) ColorNotInTable();
  StartString(first);
  CompressSpan<CheckIndex>(indices.subspan(1));
  while (!(indices = NextSpan()).empty()) CompressSpan<CheckIndex>(indices);
}

template <bool CheckIndex>
void TLZWEncoder::CompressSpan(std::span<const std::uint8_t> Indices) {
  const std::uint8_t* pos = Indices.data();
  const std::uint8_t* const end = pos + Indices.size();
  std::uint8_t* const packed = Packed.data();
  const std::uint8_t* const flushMark = packed + kPackedFlush;
  TStringTable& dictionary = *Dictionary;
  // The state that changes at almost every index stays in locals (registers) while the span is
  // encoded: a store of code bytes may alias any member, which would then be loaded again after
  // each one. The members are brought up to date around every call that uses them.
  std::uint32_t code = CurrentCode;
  std::uint32_t last = LastIndex;
  std::uint32_t head = CurrentHead;
  std::uint32_t length = CurrentLength;
  std::uint32_t nextCode = NextCode;
  std::uint32_t widthLimit = WidthLimit;
  unsigned width = CodeWidth;
  std::uint64_t bits = BitAccumulator;
  unsigned pending = PendingBits;
  std::uint8_t* out = packed + PackedCount;
  const auto store = [&] {
    CurrentCode = static_cast<std::uint16_t>(code);
    LastIndex = static_cast<std::uint8_t>(last);
    CurrentHead = static_cast<std::uint16_t>(head);
    CurrentLength = length;
    NextCode = static_cast<std::uint16_t>(nextCode);
    WidthLimit = widthLimit;
    CodeWidth = width;
    BitAccumulator = bits;
    PendingBits = pending;
    PackedCount = static_cast<std::size_t>(out - packed);
  };
  const auto load = [&] {
    code = CurrentCode;
    last = LastIndex;
    head = CurrentHead;
    length = CurrentLength;
    nextCode = NextCode;
    widthLimit = WidthLimit;
    width = CodeWidth;
    bits = BitAccumulator;
    pending = PendingBits;
    out = packed + PackedCount;
  };
  // A run can start anywhere but in the last kShortRun - 1 indices.
  const std::uint8_t* const runsEnd = end - std::min<std::ptrdiff_t>(end - pos, kShortRun - 1);
  while (pos != end) {
    // Four more copies of the last index: take the whole run at once. Shorter runs are
    // cheaper one index at a time.
    if (pos < runsEnd && StartsRun(pos, static_cast<std::uint8_t>(last))) {
      const std::uint8_t* const runEnd = RunEnd(pos, end, static_cast<std::uint8_t>(last));
      const auto left = static_cast<std::uint32_t>(runEnd - pos);
      // Mostly the chain is long enough for the whole run (see CompressRun).
      if (length + left <= Runs->Longest(static_cast<std::uint16_t>(head))) {
        length += left;
        code = Runs->Code(static_cast<std::uint16_t>(head), length);
        pos = runEnd;
        continue;
      }
      store();
      CompressRun(left);
      load();
      pos = runEnd;
      continue;
    }
    const std::uint8_t index = *pos++;
    if (CheckIndex && index >= IndexLimit) {
      store();
      ColorNotInTable();
    }
    std::uint32_t freeSlot = 0;
    const std::uint32_t found = dictionary.Find(static_cast<std::uint16_t>(code), index, freeSlot);
    const bool same = index == last;
    if (found <= TStringTable::MaxFound) {
      // One more copy of the last index goes on along the chain; another index makes a string
      // that heads a chain of its own. Which of the two is as good as random on a photograph,
      // so the choice is made with a mask rather than a branch.
      const std::uint32_t sameMask = 0u - static_cast<std::uint32_t>(same);
      head = found ^ ((head ^ found) & sameMask);
      length = 1 + (length & sameMask);
      code = found;
      last = index;
      continue;
    }
    // The string matched so far cannot go on with index: its code goes out (as PackCode packs
    // it), and the longer string takes the next free code.
    PackInto(bits, pending, out, code, width);
    if (out >= flushMark || nextCode > widthLimit) {
      store();
      if (PackedCount >= kPackedFlush) FlushPacked();
      if (NextCode > WidthLimit) NextWidth();
      load();
    }
    if (nextCode < MaxCode) {
      const auto added = static_cast<std::uint16_t>(nextCode);
      dictionary.AddAt(freeSlot, static_cast<std::uint16_t>(code), index, added);
      // The longest string of a chain and one more copy of its last index: the longer string
      // goes on the chain.
      if (same) Runs->Extend(static_cast<std::uint16_t>(head), added);
      ++nextCode;
    } else {
      // The table is full: the string just missed is not added.
      store();
      ResetTable();
      load();
    }
    code = index;
    last = index;
    head = index;
    length = 1;
  }
  store();
}

// The run covers, in chain steps, what the one-index-at-a-time walk would do. It relies on:
// - The string matched so far ends in copies of LastIndex and is the string of length Length
//   in the chain of Head (CurrentHead and CurrentLength), whose strings are that head followed by
//   0, 1, 2, ... more copies of LastIndex; the run table holds the code of every length from 1 to
//   Longest, since a string enters the table only after its prefix.
// - So Length + Left copies fit in the chain when that is at most Longest: one code, no miss.
//   Otherwise the walk matches Longest - Length more copies, reaches the chain's longest string
//   and misses on the next copy, which starts the next string as a single index. That is
//   Longest - Length + 1 copies, never more than Left, since Length + Left > Longest; and the
//   new string is the single index, which heads its own chain at length 1.
void TLZWEncoder::CompressRun(std::size_t Left) {
  const std::uint8_t index = LastIndex;
  std::size_t left = Left;
  std::uint16_t head = CurrentHead;
  std::size_t length = CurrentLength;
  TStringTable& dictionary = *Dictionary;
  TRunTable& runs = *Runs;
  // The code output in locals, as in CompressSpan.
  std::uint8_t* const packed = Packed.data();
  std::uint64_t bits = BitAccumulator;
  unsigned pending = PendingBits;
  std::uint8_t* out = packed + PackedCount;
  const auto store = [&] {
    BitAccumulator = bits;
    PendingBits = pending;
    PackedCount = static_cast<std::size_t>(out - packed);
  };
  for (;;) {
    const std::size_t longest = runs.Longest(head);
    if (length + left <= longest) {
      CurrentCode = runs.Code(head, length + left);
      CurrentLength = static_cast<std::uint32_t>(length + left);
      break;
    }
    // The run matches up to the longest string of the chain; the index after that misses
    // and starts the next string.
    left -= longest - length + 1;
    const std::uint16_t code = runs.Code(head, longest);
    PackInto(bits, pending, out, code, CodeWidth);
    if (out >= packed + kPackedFlush || NextCode > WidthLimit) {
      store();
      if (PackedCount >= kPackedFlush) FlushPacked();
      if (NextCode > WidthLimit) NextWidth();
      out = packed + PackedCount;
    }
    if (NextCode < MaxCode) {
      dictionary.AddAt(dictionary.FreeSlot(code, index), code, index, NextCode);
      runs.Extend(head, NextCode);
      ++NextCode;
    } else {
      store();
      ResetTable();
      bits = BitAccumulator;
      pending = PendingBits;
      out = packed + PackedCount;
    }
    StartString(index);
    head = index;
    length = 1;
    if (left == 0) break;
  }
  store();
}

}  // namespace snapdeck
