// PNG row filters and the per-row choice for screen pictures.
//
// The usual choice, the filter whose bytes have the smallest sum of magnitudes, suits
// photographs. Screen content is different: a row of text or window frames holds few colours
// that repeat exactly, and unfiltered it gives deflate long matches, while any filter turns its
// sharp edges into residues that differ from place to place. So a row of at most 256 colours
// stays unfiltered unless a filter leaves it nearly flat (a gradient, a smooth wallpaper).

#include "save/PNGFilter.h"

#include <cstdlib>
#include <cstring>

#include "save/PNGFilterSIMD.h"

namespace snapdeck {

namespace {

// A row of at most this many colours counts as drawn rather than photographed.
constexpr std::size_t kFewColours = 256;
// ...unless a filter leaves it with residues this small on average (per byte).
constexpr std::uint64_t kFlatResidue = 2;
// Slots of the colour table: a power of two, several times kFewColours.
constexpr std::size_t kColourSlots = 1024;

inline int PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// What Filter predicts from the left (a), upper (b) and upper-left (c) bytes.
inline int Predict(TPNGFilter Filter, int a, int b, int c) {
  switch (Filter) {
    case ftSub:
      return a;
    case ftUp:
      return b;
    case ftAverage:
      return (a + b) >> 1;
    case ftPaeth:
      return PaethPredictor(a, b, c);
    case ftNone:
      break;
  }
  return 0;
}

// The magnitude of a residue taken as a signed byte.
inline std::uint32_t Magnitude(std::uint8_t v) {
  return v < 128 ? v : 256u - v;
}

}  // namespace

void FilterRow(TPNGFilter Filter, const std::uint8_t* Row, const std::uint8_t* Prior,
               std::size_t Bytes, int BytesPerPixel, std::uint8_t* Out) {
  const auto bpp = static_cast<std::size_t>(BytesPerPixel);
  const std::size_t head = bpp < Bytes ? bpp : Bytes;
  // Rows of 3-byte pixels with a row above go through the vector form from their second
  // pixel on, and the first pixel and the last bytes one by one.
  if (bpp == 3 && Prior != nullptr && Bytes > 3 && Filter != ftNone) {
    const std::size_t end = png_simd::FilterBlocks(Filter, Row, Prior, Bytes, Out);
    for (std::size_t i = 0; i < head; ++i)
      Out[i] = std::uint8_t(Row[i] - Predict(Filter, 0, Prior[i], 0));
    for (std::size_t i = end; i < Bytes; ++i)
      Out[i] = std::uint8_t(Row[i] - Predict(Filter, Row[i - 3], Prior[i], Prior[i - 3]));
    return;
  }
  switch (Filter) {
    case ftNone:
      std::memcpy(Out, Row, Bytes);
      return;
    case ftSub:
      std::memcpy(Out, Row, head);
      for (std::size_t i = bpp; i < Bytes; ++i) Out[i] = std::uint8_t(Row[i] - Row[i - bpp]);
      return;
    case ftUp:
      if (Prior == nullptr) {
        std::memcpy(Out, Row, Bytes);
        return;
      }
      for (std::size_t i = 0; i < Bytes; ++i) Out[i] = std::uint8_t(Row[i] - Prior[i]);
      return;
    case ftAverage:
    case ftPaeth:
      for (std::size_t i = 0; i < Bytes; ++i) {
        const int a = i >= bpp ? Row[i - bpp] : 0;
        const int b = Prior != nullptr ? Prior[i] : 0;
        const int c = Prior != nullptr && i >= bpp ? Prior[i - bpp] : 0;
        Out[i] = std::uint8_t(Row[i] - Predict(Filter, a, b, c));
      }
      return;
  }
}

void ResidueSums(const std::uint8_t* Row, const std::uint8_t* Prior, std::size_t Bytes,
                 std::uint64_t (&Sums)[5]) {
  for (std::uint64_t& sum : Sums) sum = 0;
  auto add = [&](std::size_t i) {
    const int x = Row[i];
    const int a = i >= 3 ? Row[i - 3] : 0;
    const int b = Prior != nullptr ? Prior[i] : 0;
    const int c = Prior != nullptr && i >= 3 ? Prior[i - 3] : 0;
    Sums[ftNone] += Magnitude(std::uint8_t(x));
    Sums[ftSub] += Magnitude(std::uint8_t(x - a));
    Sums[ftUp] += Magnitude(std::uint8_t(x - b));
    Sums[ftAverage] += Magnitude(std::uint8_t(x - ((a + b) >> 1)));
    Sums[ftPaeth] += Magnitude(std::uint8_t(x - PaethPredictor(a, b, c)));
  };
  const std::size_t head = Bytes < 3 ? Bytes : 3;
  for (std::size_t i = 0; i < head; ++i) add(i);
  const std::size_t end =
      Prior != nullptr && Bytes > 3 ? png_simd::AddResidueSums(Row, Prior, Bytes, Sums) : head;
  for (std::size_t i = end; i < Bytes; ++i) add(i);
}

bool TPNGFilterChooser::FewColours(const std::uint8_t* Row, std::size_t Bytes) {
  if (slots_.empty()) slots_.assign(kColourSlots, 0);
  // Each row gets a new stamp, so the table never needs clearing; a slot holds the stamp in
  // its top byte and the colour below it.
  stamp_ = (stamp_ + 1) & 0xFF;
  if (stamp_ == 0) {
    std::fill(slots_.begin(), slots_.end(), 0);
    stamp_ = 1;
  }
  std::size_t count = 0;
  std::uint32_t last = 0xFFFFFFFF;
  for (std::size_t i = 0; i + 3 <= Bytes; i += 3) {
    const std::uint32_t colour =
        std::uint32_t(Row[i]) << 16 | std::uint32_t(Row[i + 1]) << 8 | std::uint32_t(Row[i + 2]);
    if (colour == last) continue;
    last = colour;
    const std::uint32_t key = stamp_ << 24 | colour;
    std::size_t slot = (colour * 0x9E3779B1u) >> 22;
    while (slots_[slot] != key) {
      if (slots_[slot] >> 24 != stamp_) {
        slots_[slot] = key;
        if (++count > kFewColours) return false;
        break;
      }
      slot = (slot + 1) & (kColourSlots - 1);
    }
  }
  return true;
}

TPNGFilter TPNGFilterChooser::Choose(const std::uint8_t* Row, const std::uint8_t* Prior,
                                     std::size_t Bytes) {
  std::uint64_t sum[5];
  ResidueSums(Row, Prior, Bytes, sum);
  TPNGFilter best = ftNone;
  for (int f = ftSub; f <= ftPaeth; ++f) {
    if (sum[f] < sum[best]) best = TPNGFilter(f);
  }
  ++rows_;
  if (sum[best] <= kFlatResidue * Bytes) {
    ++smooth_;
    return best;
  }
  if (best == ftNone || FewColours(Row, Bytes)) {
    ++drawn_;
    return ftNone;
  }
  return best;
}

TPNGRowCounts TPNGFilterChooser::Counts() const {
  return {rows_, smooth_, drawn_};
}

}  // namespace snapdeck
