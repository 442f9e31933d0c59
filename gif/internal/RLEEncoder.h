#pragma once
// The run-length encoder: it writes each run of equal indices as codes that a standard GIF
// decoder's code table holds at that point, without searching a string table. It keeps a
// model of that decoder's table: the code each new entry gets, the runs the entries hold, and
// the code width; it clears the table just before the decoder would fill it.

#include <cstddef>
#include <cstdint>

#include "GIFEncoder.h"
#include "GIFRunTable.h"

namespace snapdeck {

class TRLEEncoder final : public TGIFEncoder {
 protected:
  void ResetTable() override;
  void EncodePixels() override;

 private:
  // Writes Length copies of Index.
  void EncodeRun(std::uint8_t Index, std::size_t Length);
  // Writes Code, which stands for Length copies of Index, and adds to the model the entry
  // that the decoder makes of it.
  void PutRunCode(std::uint16_t Code, std::uint8_t Index, std::size_t Length);

  // The code of the decoder's next entry; each code after the first since the last clear
  // makes one.
  std::uint16_t NextEntry = 0;
  // The run written last (Index repeated PreviousLength times); length 0 right after a clear.
  std::uint8_t PreviousIndex = 0;
  std::size_t PreviousLength = 0;
  TRunTable Runs;
};

}  // namespace snapdeck
