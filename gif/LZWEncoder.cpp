// The dictionary encoder. Its output is fixed by what the code table holds, never by how the
// table is kept: the strings live in a hashed table whose searches always end, and a run of equal
// indices is covered in one step through the chains of the run table, which give the same
// codes as the plain one-index-at-a-time walk.

#include "LZWEncoder.h"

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
  Chains = std::make_unique<TChainPlace[]>(kCodeCount);
  // A single index heads its own chain.
  for (std::uint16_t index = 0; index < ResetCode; ++index) {
    Chains[index] = {index, 1};
  }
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

inline void TLZWEncoder::Miss(std::uint8_t Index, std::uint32_t Free) {
  if (Index == LastIndex) {
    // Only the longest string of a chain misses one more copy of its last index.
    MissInRun(Chains[CurrentCode].Head, Chains[CurrentCode].Length);
    return;
  }
  Emit(CurrentCode);
  if (NextCode < MaxCode) {
    Dictionary->AddAt(Free, CurrentCode, Index, NextCode);
    Chains[NextCode] = {NextCode, 1};
    ++NextCode;
  } else {
    // The table is full: the string just missed is not added.
    ResetTable();
  }
  StartString(Index);
}

inline void TLZWEncoder::MissInRun(std::uint16_t Head, std::size_t Length) {
  const std::uint8_t index = LastIndex;
  Emit(CurrentCode);
  if (NextCode < MaxCode) {
    Dictionary->Add(CurrentCode, index, NextCode);
    Chains[NextCode] = {Head, static_cast<std::uint16_t>(Length + 1)};
    Runs->Extend(Head, NextCode);
    ++NextCode;
  } else {
    ResetTable();
  }
  StartString(index);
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
  const TStringTable& dictionary = *Dictionary;
  std::uint16_t code = CurrentCode;
  std::uint8_t last = LastIndex;
  while (pos != end) {
    // Four more copies of the last index: take the whole run at once. Shorter runs are
    // cheaper one index at a time.
    if (end - pos >= kShortRun && StartsRun(pos, last)) {
      CurrentCode = code;
      LastIndex = last;
      pos = CompressRun(pos, end);
      code = CurrentCode;
      continue;
    }
    const std::uint8_t index = *pos++;
    if (CheckIndex && index >= IndexLimit) {
      CurrentCode = code;
      ColorNotInTable();
    }
    std::uint32_t freeSlot = 0;
    const std::uint16_t next = dictionary.Find(code, index, freeSlot);
    if (next != TStringTable::NoCode) {
      code = next;
      last = index;
      continue;
    }
    CurrentCode = code;
    LastIndex = last;
    Miss(index, freeSlot);
    code = CurrentCode;
    last = index;
  }
  CurrentCode = code;
  LastIndex = last;
}

// The run covers, in chain steps, what the one-index-at-a-time walk would do. It relies on:
// - The string matched so far ends in copies of LastIndex and is the string of length Length
//   in the chain of Head (Chains), whose strings are that head followed by 0, 1, 2, ... more
//   copies of LastIndex; the run table holds the code of every length from 1 to Longest, since
//   a string enters the table only after its prefix.
// - So Length + Left copies fit in the chain when that is at most Longest: one code, no miss.
//   Otherwise the walk matches Longest - Length more copies, reaches the chain's longest string
//   and misses on the next copy, which MissInRun consumes as the single index that starts the
//   next string. That is Longest - Length + 1 copies, never more than Left, since Length + Left
//   > Longest; and the new string is the single index, which heads its own chain at length 1.
const std::uint8_t* TLZWEncoder::CompressRun(const std::uint8_t* Pos, const std::uint8_t* End) {
  const std::uint8_t index = LastIndex;
  const std::uint8_t* const runEnd = RunEnd(Pos, End, index);
  std::size_t left = static_cast<std::size_t>(runEnd - Pos);
  const TChainPlace place = Chains[CurrentCode];
  std::uint16_t head = place.Head;
  std::size_t length = place.Length;
  for (;;) {
    const std::size_t longest = Runs->Longest(head);
    if (length + left <= longest) {
      CurrentCode = Runs->Code(head, length + left);
      return runEnd;
    }
    // The run matches up to the longest string of the chain; the index after that misses
    // and starts the next string.
    left -= longest - length + 1;
    CurrentCode = Runs->Code(head, longest);
    MissInRun(head, longest);
    head = index;
    length = 1;
    if (left == 0) return runEnd;
  }
}

}  // namespace snapdeck
