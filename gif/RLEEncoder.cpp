// The run-length encoder. A decoder that reads code C after code P adds the entry "string of
// P, then the first index of C". Writing only runs, the entries that follow a run of index i
// with another run of i are runs of i one longer than the first; writing the code of the
// entry being made (the string of P and its own first index) covers one index more than P.
// A run is covered greedily with the longest code the decoder holds for it.

#include "RLEEncoder.h"

#include <algorithm>

namespace snapdeck {

void TRLEEncoder::ResetTable() {
  EmitCode(ResetCode);
  CodeWidth = StartWidth;
  NextEntry = FirstFreeCode;
  PreviousLength = 0;
  Runs.Reset(256);
}

void TRLEEncoder::EncodePixels() {
  Runs.Reset(256);
  ResetTable();
  bool checkIndex = IndexLimit < 256;
  std::size_t runLength = 0;
  std::uint8_t runIndex = 0;
  for (std::span<const std::uint8_t> indices = FirstSpan(); !indices.empty();
       indices = NextSpan()) {
    for (const std::uint8_t index : indices) {
      if (runLength != 0 && index == runIndex) {
        ++runLength;
        continue;
      }
      if (checkIndex && index >= IndexLimit) {
        if (runLength != 0) EncodeRun(runIndex, runLength);
        ColorNotInTable();
      }
      if (runLength != 0) EncodeRun(runIndex, runLength);
      runIndex = index;
      runLength = 1;
    }
  }
  EncodeRun(runIndex, runLength);
}

void TRLEEncoder::EncodeRun(std::uint8_t Index, std::size_t Length) {
  while (Length > 0) {
    // The decoder's table would take one more entry than its 4096 codes allow.
    if (PreviousLength != 0 && NextEntry >= MaxCode) ResetTable();
    const std::size_t longest = Runs.Longest(Index);
    // After the longest run of Index, the entry being made is one index longer still.
    const bool growing = PreviousLength != 0 && PreviousIndex == Index && PreviousLength == longest;
    const std::size_t length = std::min(Length, growing ? longest + 1 : longest);
    const std::uint16_t code = length > longest ? NextEntry : Runs.Code(Index, length);
    PutRunCode(code, Index, length);
    Length -= length;
  }
}

void TRLEEncoder::PutRunCode(std::uint16_t Code, std::uint8_t Index, std::size_t Length) {
  EmitCode(Code);
  if (PreviousLength != 0) {
    // The new entry is the previous run and Index; it is a new run when the previous run was
    // the longest of Index (a shorter one gives a run the table already holds).
    if (PreviousIndex == Index && PreviousLength == Runs.Longest(Index)) {
      Runs.Extend(Index, NextEntry);
    }
    ++NextEntry;
  }
  PreviousIndex = Index;
  PreviousLength = Length;
  // The decoder reads wider codes once its next entry no longer fits the width.
  if (NextEntry > CodeMask(CodeWidth) && CodeWidth < MaxWidth) ++CodeWidth;
}

}  // namespace snapdeck
