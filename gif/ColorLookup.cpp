// The colour lookups and the row mapping they share. The nearest-colour search of the fast
// lookup runs over 16 entries at a time where the processor has SSE2.

#include "gif/ColorLookup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gif/PixelRows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <tmmintrin.h>
#define SNAPDECK_BLOCK_CELLS 1
#endif

namespace snapdeck {

namespace {

using pixelrows::Block;
using pixelrows::LoadPixel;
using pixelrows::LoadPixelWide;
using pixelrows::PixelsEqual;

// The row walk behind every MapRow: blocks equal to the block above are copied, and every other
// pixel goes to Map in scan order. Pixel is the step for one pixel.
template <class PixelFn>
void WalkRow(PixelFn&& Pixel, const std::uint8_t* S, std::uint8_t* D, int Width, int Step,
             const std::uint8_t* AboveS, const std::uint8_t* AboveD) {
  const int blocks = (Width + Block - 1) / Block;
  for (int k = 0; k < blocks; ++k) {
    const int first = (Step > 0 ? k : blocks - 1 - k) * Block;
    const int len = std::min(Block, Width - first);
    if (AboveS != nullptr && PixelsEqual(S + 3 * first, AboveS + 3 * first, len)) {
      std::memcpy(D + first, AboveD + first, static_cast<std::size_t>(len));
      continue;
    }
    if (Step > 0) {
      for (int x = first; x < first + len; ++x) Pixel(x);
    } else {
      for (int x = first + len - 1; x >= first; --x) Pixel(x);
    }
  }
}

#if defined(SNAPDECK_BLOCK_CELLS)
// The byte shuffles that gather channel c of a block's 16 pixels from the three 16-byte
// vectors that hold it: mask 3c + v takes from vector v the bytes 3i + c that lie in it.
struct TChannelMasks {
  alignas(16) std::int8_t Bytes[9][16];
};

constexpr TChannelMasks MakeChannelMasks() {
  TChannelMasks m{};
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 3; ++v)
      for (int i = 0; i < 16; ++i) {
        const int at = 3 * i + c;
        m.Bytes[3 * c + v][i] =
            at / 16 == v ? static_cast<std::int8_t>(at % 16) : std::int8_t{-128};
      }
  return m;
}

constexpr TChannelMasks ChannelMasks = MakeChannelMasks();

// Channel C of the 16 pixels in V0..V2, shifted down to its 5 high bits, one byte a pixel.
__attribute__((target("ssse3"))) inline __m128i Channel5(__m128i V0, __m128i V1, __m128i V2,
                                                         int C) {
  const auto* masks = reinterpret_cast<const __m128i*>(ChannelMasks.Bytes[3 * C]);
  const __m128i bytes = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(V0, _mm_load_si128(masks)),
                                                  _mm_shuffle_epi8(V1, _mm_load_si128(masks + 1))),
                                     _mm_shuffle_epi8(V2, _mm_load_si128(masks + 2)));
  return _mm_and_si128(_mm_srli_epi16(bytes, 3), _mm_set1_epi8(0x1F));
}

// (B shl 10) or (G shl 5) or R for 16-bit lanes.
__attribute__((target("ssse3"))) inline __m128i CellsOf(__m128i B, __m128i G, __m128i R) {
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(B, 10), _mm_slli_epi16(G, 5)), R);
}

// The cells (TFastColorLookup::CellOf) of the 16 pixels of a block at P.
__attribute__((target("ssse3"))) void BlockCells(const std::uint8_t* P, std::uint16_t* Cells) {
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16));
  const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 32));
  const __m128i b = Channel5(v0, v1, v2, 0), g = Channel5(v0, v1, v2, 1),
                r = Channel5(v0, v1, v2, 2);
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(Cells),
      CellsOf(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(g, zero), _mm_unpacklo_epi8(r, zero)));
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(Cells + 8),
      CellsOf(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(g, zero), _mm_unpackhi_epi8(r, zero)));
}

// Asked once, at the first row: the processor's features are only known for certain once
// their detection has run, which a static initialiser could precede.
bool HasBlockCells() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}
#endif

}  // namespace

void TColorLookup::MapRow(const std::uint8_t* S, std::uint8_t* D, int Width, int Step,
                          const std::uint8_t* AboveS, const std::uint8_t* AboveD) {
  // A run of one colour is looked up once: the answer cannot change within it.
  std::uint32_t prev = 0xFFFFFFFFu;  // No pixel has this value.
  std::uint8_t prevIndex = 0;
  auto pixel = [&](int x) {
    const std::uint8_t* p = S + 3 * x;
    const std::uint32_t c = LoadPixel(p);
    if (c != prev) {
      std::uint8_t r2, g2, b2;
      prevIndex = MapColor(p[2], p[1], p[0], r2, g2, b2);
      prev = c;
    }
    D[x] = prevIndex;
  };
  WalkRow(pixel, S, D, Width, Step, AboveS, AboveD);
}

TFastColorLookup::TFastColorLookup(std::span<const TRGBColor> Palette) {
  Count = static_cast<int>(std::min<std::size_t>(Palette.size(), 256));
  std::copy_n(Palette.begin(), Count, PaletteCopy.begin());
  CellIndex.fill(EmptyCell);
  for (int i = 0; i < Count; ++i) {
    const TRGBColor& c = PaletteCopy[static_cast<std::size_t>(i)];
    std::uint16_t& cell = CellIndex[static_cast<std::size_t>(CellOf(c.R, c.G, c.B))];
    if (cell == EmptyCell) cell = static_cast<std::uint16_t>(i);
    const bool repeated =
        std::find(PaletteCopy.begin(), PaletteCopy.begin() + i, c) != PaletteCopy.begin() + i;
    if (repeated) continue;
    const auto at = static_cast<std::size_t>(SearchCount++);
    SearchR[at] = c.R;
    SearchG[at] = c.G;
    SearchB[at] = c.B;
    SearchIndex[at] = static_cast<std::uint8_t>(i);
  }
  for (int at = SearchCount; at < ((SearchCount + 15) & ~15); ++at) {
    SearchR[static_cast<std::size_t>(at)] = SearchR[0];
    SearchG[static_cast<std::size_t>(at)] = SearchG[0];
    SearchB[static_cast<std::size_t>(at)] = SearchB[0];
    SearchIndex[static_cast<std::size_t>(at)] = SearchIndex[0];
  }
}

std::uint8_t TFastColorLookup::Nearest(std::uint8_t R, std::uint8_t G, std::uint8_t B) const {
  if (SearchCount == 0) return 0;
#if defined(__SSE2__)
  const std::size_t blocks = (static_cast<std::size_t>(SearchCount) + 15) / 16;
  alignas(16) std::uint16_t dist[256];
  const __m128i r = _mm_set1_epi8(static_cast<char>(R));
  const __m128i g = _mm_set1_epi8(static_cast<char>(G));
  const __m128i b = _mm_set1_epi8(static_cast<char>(B));
  const __m128i zero = _mm_setzero_si128();
  __m128i best = _mm_set1_epi16(0x7FFF);
  auto absDiff = [](__m128i x, __m128i y) {
    return _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
  };
  for (std::size_t k = 0; k < blocks; ++k) {
    const __m128i dr =
        absDiff(r, _mm_load_si128(reinterpret_cast<const __m128i*>(&SearchR[16 * k])));
    const __m128i dg =
        absDiff(g, _mm_load_si128(reinterpret_cast<const __m128i*>(&SearchG[16 * k])));
    const __m128i db =
        absDiff(b, _mm_load_si128(reinterpret_cast<const __m128i*>(&SearchB[16 * k])));
    const __m128i lo =
        _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(dr, zero), _mm_unpacklo_epi8(dg, zero)),
                      _mm_unpacklo_epi8(db, zero));
    const __m128i hi =
        _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(dr, zero), _mm_unpackhi_epi8(dg, zero)),
                      _mm_unpackhi_epi8(db, zero));
    _mm_store_si128(reinterpret_cast<__m128i*>(&dist[16 * k]), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(&dist[16 * k + 8]), hi);
    best = _mm_min_epi16(best, _mm_min_epi16(lo, hi));
  }
  best = _mm_min_epi16(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2)));
  best = _mm_min_epi16(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1)));
  best = _mm_min_epi16(best, _mm_shufflelo_epi16(best, _MM_SHUFFLE(2, 3, 0, 1)));
  const __m128i target = _mm_set1_epi16(static_cast<short>(_mm_cvtsi128_si32(best) & 0xFFFF));
  for (std::size_t k = 0; k < 2 * blocks; ++k) {
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(&dist[8 * k])), target)));
    if (mask != 0) return SearchIndex[8 * k + static_cast<std::size_t>(__builtin_ctz(mask)) / 2];
  }
  return SearchIndex[0];
#else
  int best = 196608;
  int found = 0;
  for (int at = 0; at < SearchCount; ++at) {
    const int d = std::abs(R - SearchR[at]) + std::abs(G - SearchG[at]) + std::abs(B - SearchB[at]);
    if (d < best) {
      best = d;
      found = at;
    }
  }
  return SearchIndex[static_cast<std::size_t>(found)];
#endif
}

std::uint8_t TFastColorLookup::MapColor(std::uint8_t R, std::uint8_t G, std::uint8_t B,
                                        std::uint8_t& R2, std::uint8_t& G2, std::uint8_t& B2) {
  const std::uint8_t index = Lookup(R, G, B);
  const TRGBColor& c = PaletteCopy[index];
  R2 = c.R;
  G2 = c.G;
  B2 = c.B;
  return index;
}

void TFastColorLookup::MapRow(const std::uint8_t* S, std::uint8_t* D, int Width, int Step,
                              const std::uint8_t* AboveS, const std::uint8_t* AboveD) {
  // Every pixel reads its cell: cheaper than testing for runs, whose ends are hard to predict.
  // The last pixel of a row is read byte by byte, since nothing may follow it.
  auto pixel = [&](int x) {
    const std::uint8_t* p = S + 3 * x;
    D[x] = LookupKey(x + 1 < Width ? LoadPixelWide(p) : LoadPixel(p));
  };
#if defined(SNAPDECK_BLOCK_CELLS)
  if (HasBlockCells()) {
    // The same walk, with the cells of each whole block worked out at once; the pixels still
    // read and fill their cells one after another, in the walk's order.
    const int blocks = (Width + Block - 1) / Block;
    alignas(16) std::uint16_t cells[Block];
    for (int k = 0; k < blocks; ++k) {
      const int first = (Step > 0 ? k : blocks - 1 - k) * Block;
      const int len = std::min(Block, Width - first);
      const std::uint8_t* s = S + 3 * first;
      if (AboveS != nullptr && PixelsEqual(s, AboveS + 3 * first, len)) {
        std::memcpy(D + first, AboveD + first, static_cast<std::size_t>(len));
        continue;
      }
      if (len < Block) {
        if (Step > 0) {
          for (int x = first; x < first + len; ++x) pixel(x);
        } else {
          for (int x = first + len - 1; x >= first; --x) pixel(x);
        }
        continue;
      }
      BlockCells(s, cells);
      std::uint8_t* d = D + first;
      auto map = [&](int i) {
        const std::uint16_t cell = CellIndex[cells[i]];
        d[i] = cell != EmptyCell ? static_cast<std::uint8_t>(cell)
                                 : Lookup(s[3 * i + 2], s[3 * i + 1], s[3 * i]);
      };
      if (Step > 0) {
        for (int i = 0; i < Block; ++i) map(i);
      } else {
        for (int i = Block - 1; i >= 0; --i) map(i);
      }
    }
    return;
  }
#endif
  WalkRow(pixel, S, D, Width, Step, AboveS, AboveD);
}

std::uint8_t TNetscapeColorLookup::MapColor(std::uint8_t R, std::uint8_t G, std::uint8_t B,
                                            std::uint8_t& R2, std::uint8_t& G2, std::uint8_t& B2) {
  const int qr = (R + 3) / 51, qg = (G + 3) / 51, qb = (B + 3) / 51;
  R2 = static_cast<std::uint8_t>(51 * qr);
  G2 = static_cast<std::uint8_t>(51 * qg);
  B2 = static_cast<std::uint8_t>(51 * qb);
  return static_cast<std::uint8_t>(36 * qr + 6 * qg + qb);
}

std::uint8_t TGrayScaleLookup::MapColor(std::uint8_t R, std::uint8_t G, std::uint8_t B,
                                        std::uint8_t& R2, std::uint8_t& G2, std::uint8_t& B2) {
  const auto index = static_cast<std::uint8_t>((77 * R + 150 * G + 29 * B) >> 8);
  R2 = G2 = B2 = index;
  return index;
}

std::uint8_t TMonochromeLookup::MapColor(std::uint8_t R, std::uint8_t G, std::uint8_t B,
                                         std::uint8_t& R2, std::uint8_t& G2, std::uint8_t& B2) {
  const bool white = 77 * R + 150 * G + 29 * B > 32512;
  R2 = G2 = B2 = white ? 255 : 0;
  return white ? 1 : 0;
}

}  // namespace snapdeck
