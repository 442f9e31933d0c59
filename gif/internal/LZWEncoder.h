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
  // Goes on with Left more copies of LastIndex.
  void CompressRun(std::size_t Left);
  // The string matched so far becomes the single index Index, which heads its own chain.
  void StartString(std::uint8_t Index) {
    CurrentCode = Index;
    LastIndex = Index;
    CurrentHead = Index;
    CurrentLength = 1;
  }

  void Emit(std::uint16_t Code) {
    PackCode(Code);
    if (NextCode > WidthLimit || ResetPending) NextWidth();
  }
  void NextWidth();

  std::uint16_t CurrentCode = 0;  // code of the string matched so far
  std::uint16_t NextCode = 0;     // code the next new string gets
  std::uint8_t LastIndex = 0;     // last index of the string matched so far
  // The place of the string matched so far among the chains of the run table: the head of its
  // chain and its length in it. The encoder follows it along, so that no code needs a record
  // of its own place.
  std::uint16_t CurrentHead = 0;
  std::uint32_t CurrentLength = 0;
  std::unique_ptr<TStringTable> Dictionary;
  std::unique_ptr<TRunTable> Runs;
};

}  // namespace snapdeck
