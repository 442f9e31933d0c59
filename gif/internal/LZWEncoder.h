#pragma once
// The dictionary encoder: true LZW compression of a frame's indices with a code table of at
// most 4096 codes, the code width growing from the minimum code size plus one up to 12 bits
// and a clear code once code 4094 has been given out.

#include <cstdint>
#include <memory>
#include <span>

#include "GIFEncoder.h"
#include "GIFRunTable.h"
#include "GIFStringTable.h"

namespace snapdeck {

class TLZWEncoder final : public TGIFEncoder {
 protected:
  void EmitCode(std::uint16_t Code) override;
  void ResetTable() override;
  void EncodePixels() override;

 private:
  template <bool CheckIndex>
  void Compress();
  // Encodes Indices, which go on the string matched so far (CurrentCode).
  template <bool CheckIndex>
  void CompressSpan(std::span<const std::uint8_t> Indices);
  // Goes on with the run of LastIndex that starts at Pos and returns its end.
  const std::uint8_t* CompressRun(const std::uint8_t* Pos, const std::uint8_t* End);
  // The string matched so far cannot go on with Index: writes its code and gives the longer
  // string the next free code (in the string table's slot Free), or clears the table when it
  // is full.
  void Miss(std::uint8_t Index, std::uint32_t Free);
  // The same for the string matched so far, the longest of its chain, and one more copy of
  // its last index: the longer string goes on the chain.
  void MissInRun(std::uint16_t Head, std::size_t Length);
  // The string matched so far becomes the single index Index.
  void StartString(std::uint8_t Index) {
    CurrentCode = Index;
    LastIndex = Index;
  }

  void Emit(std::uint16_t Code) {
    PackCode(Code);
    if (NextCode > WidthLimit || ResetPending) NextWidth();
  }
  void NextWidth();

  std::uint16_t CurrentCode = 0;  // code of the string matched so far
  std::uint16_t NextCode = 0;     // code the next new string gets
  std::uint8_t LastIndex = 0;     // last index of the string matched so far
  std::unique_ptr<TStringTable> Dictionary;
  // For each code: the head of its chain and its length in the chain.
  struct TChainPlace {
    std::uint16_t Head;
    std::uint16_t Length;
  };
  std::unique_ptr<TChainPlace[]> Chains;
  std::unique_ptr<TRunTable> Runs;
};

}  // namespace snapdeck
