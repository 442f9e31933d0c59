// The reference encoder follows the GIF89a rules as a decoder reads them: a clear code first,
// the width one bit wider as soon as the next new code no longer fits, codes up to 4094, and a
// clear code instead of a new string once 4094 is taken.

#include "tests/gif/LZWReference.h"

#include <map>
#include <utility>

namespace snapdeck::test {

std::vector<ReferenceCode> ReferenceCodes(const std::vector<std::uint8_t>& indices,
                                          unsigned minCodeSize) {
  const unsigned clear = 1u << minCodeSize;
  const unsigned end = clear + 1;
  std::vector<ReferenceCode> codes;
  unsigned width = minCodeSize + 1;
  if (indices.empty()) {
    codes.push_back({end, width});
    return codes;
  }
  std::map<std::pair<unsigned, unsigned>, unsigned> strings;
  unsigned next = clear + 2;
  auto put = [&](unsigned code) {
    codes.push_back({code, width});
    if (next >= (1u << width) && width < 12) ++width;
  };
  put(clear);
  unsigned current = indices[0];
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const unsigned index = indices[i];
    const auto found = strings.find({current, index});
    if (found != strings.end()) {
      current = found->second;
      continue;
    }
    put(current);
    if (next < 4095) {
      strings[{current, index}] = next++;
    } else {
      put(clear);
      width = minCodeSize + 1;
      strings.clear();
      next = clear + 2;
    }
    current = index;
  }
  put(current);
  put(end);
  return codes;
}

std::vector<std::uint8_t> ReferenceSection(const std::vector<std::uint8_t>& indices,
                                           unsigned minCodeSize) {
  std::vector<std::uint8_t> data;
  unsigned bitCount = 0;
  for (const ReferenceCode& code : ReferenceCodes(indices, minCodeSize)) {
    for (unsigned bit = 0; bit < code.Width; ++bit, ++bitCount) {
      if (bitCount % 8 == 0) data.push_back(0);
      if ((code.Code >> bit) & 1) data.back() |= static_cast<std::uint8_t>(1u << (bitCount % 8));
    }
  }
  std::vector<std::uint8_t> section = {static_cast<std::uint8_t>(minCodeSize)};
  for (std::size_t pos = 0; pos < data.size(); pos += 255) {
    const std::size_t count = std::min<std::size_t>(255, data.size() - pos);
    section.push_back(static_cast<std::uint8_t>(count));
    section.insert(section.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                   data.begin() + static_cast<std::ptrdiff_t>(pos + count));
  }
  section.push_back(0);
  return section;
}

}  // namespace snapdeck::test
