// Fuzz target of the image data encoders alone. The first byte picks the minimum code size
// (2 to 8), interlacing and the coding (dictionary or run length), the second the frame's
// width; the rest are the indices, cut to the code size. giflib must decode the section we
// write to exactly those indices, and the dictionary encoder's bytes must equal those of the
// plain reference encoder of the tests; anything else aborts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "GIFEncoder.h"
#include "platform/Stream.h"
#include "tests/gif/GifOracle.h"
#include "tests/gif/LZWReference.h"

namespace {

using namespace snapdeck;

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "lzw_encode: %s\n", What);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 2) return 0;
  const unsigned minCodeSize = 2 + Data[0] % 7;
  const bool interlaced = (Data[0] & 0x40) != 0;
  const TDataCoding coding = (Data[0] & 0x80) != 0 ? dcRunLength : dcDictionary;
  const unsigned width = 1 + Data[1];
  const unsigned height = unsigned((Size - 2) / width);
  test::Bytes indices(Data + 2, Data + 2 + std::size_t(width) * height);
  for (auto& index : indices) index = std::uint8_t(index & ((1u << minCodeSize) - 1));

  TMemoryStream stream;
  CreateGIFEncoder(coding)->EncodeImage(stream, minCodeSize, 1u << minCodeSize, indices, interlaced,
                                        width, height);
  const test::Bytes section = stream.TakeBytes();

  if (height == 0) {
    // Only the end code, which giflib cannot be asked about: a frame needs a row.
    if (section.size() < 3 || section[0] != minCodeSize || section.back() != 0)
      Fail("bad section of an empty frame");
    return 0;
  }
  const test::DecodedFrame frame =
      test::DecodeWithGiflib(test::WrapInGif(section, minCodeSize, width, height, interlaced));
  if (!frame.Error.empty()) {
    std::fprintf(stderr, "giflib: %s\n", frame.Error.c_str());
    Fail("giflib refuses the section");
  }
  if (frame.Rows.size() != height) Fail("giflib decodes another number of rows");
  const std::vector<unsigned> order = interlaced ? test::InterlacedRowOrder(height) : [&] {
    std::vector<unsigned> rows(height);
    for (unsigned r = 0; r < height; ++r) rows[r] = r;
    return rows;
  }();
  for (unsigned i = 0; i < height; ++i) {
    if (!std::equal(frame.Rows[i].begin(), frame.Rows[i].end(),
                    indices.begin() + std::ptrdiff_t(order[i]) * width))
      Fail("giflib decodes other indices");
  }
  if (coding == dcDictionary &&
      section !=
          test::ReferenceSection(test::PixelOrder(indices, width, height, interlaced), minCodeSize))
    Fail("the dictionary encoder's bytes differ from the reference encoder's");
  return 0;
}
