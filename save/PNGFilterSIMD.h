#pragma once
// The vector forms of the PNG row filters for rows of 3-byte pixels, chosen at run time where
// the processor has SSE4.1: the residue sums of all five filters over a row, one filter's
// bytes, and rows of blue, green, red (and unused) bytes turned into red, green, blue. Each
// does the bytes from 3 (the first pixel has no left neighbour) in blocks of 16 and says how far
// it got; the caller does the rest. Private to the PNG writer.

#include <cstddef>
#include <cstdint>

namespace snapdeck::png_simd {

// Whether the vector forms run here; where they do not, each function below does nothing and
// returns its start.
bool Available();

// Adds the sums of magnitudes of the residues of filters None, Sub, Up, Average and Paeth over
// bytes [3, end) of Row to Sums[0..4] and returns end, the last block end within Bytes. Prior
// is the row above (zeros for the first row), never nullptr.
std::size_t AddResidueSums(const std::uint8_t* Row, const std::uint8_t* Prior, std::size_t Bytes,
                           std::uint64_t* Sums);

// Writes bytes [3, end) of Row filtered with Filter (1 to 4) into Out and returns end.
std::size_t FilterBlocks(int Filter, const std::uint8_t* Row, const std::uint8_t* Prior,
                         std::size_t Bytes, std::uint8_t* Out);

// Turns the first pixels of In (Width pixels of BytesPerPixel bytes, 3 or 4: blue, green, red
// and for 4 an unused byte) into red, green, blue in Out and returns how many it did. Out must
// have room for 4 bytes beyond the pixels it gets.
std::size_t ToRGBBlocks(const std::uint8_t* In, std::size_t Width, std::size_t BytesPerPixel,
                        std::uint8_t* Out);

}  // namespace snapdeck::png_simd
