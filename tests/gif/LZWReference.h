#pragma once
// A plain dictionary encoder to compare the library's bytes with: strings in a std::map, one
// index at a time, codes packed bit by bit. Slow and short, so that it can be read at a glance.

#include <cstdint>
#include <vector>

namespace snapdeck::test {

struct ReferenceCode {
  unsigned Code;
  unsigned Width;
};

// The codes, with their widths, of the LZW data of Indices (given in pixel order).
std::vector<ReferenceCode> ReferenceCodes(const std::vector<std::uint8_t>& indices,
                                          unsigned minCodeSize);

// The whole image data section: minimum code size, sub-blocks, terminator.
std::vector<std::uint8_t> ReferenceSection(const std::vector<std::uint8_t>& indices,
                                           unsigned minCodeSize);

}  // namespace snapdeck::test
