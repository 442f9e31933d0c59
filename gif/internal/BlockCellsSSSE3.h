#pragma once
// The cells of a block of 16 pixels with SSSE3, inline for code that is itself built for SSSE3:
// byte shuffles gather each channel of the 16 pixels from the three 16-byte vectors that hold
// them, then shifts pack the 5 high bits of the three channels into one 16-bit cell number a
// pixel. BlockCellsSSSE3 (BlockCells.h) is the form to call from anywhere else.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <tmmintrin.h>
#define SNAPDECK_BLOCK_CELLS_SSSE3 1
#endif

#if defined(SNAPDECK_BLOCK_CELLS_SSSE3)

namespace snapdeck::blockcells {

// Mask 3c + v takes from vector v the bytes 3i + c (channel c of pixel i) that lie in it.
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

inline constexpr TChannelMasks ChannelMasks = MakeChannelMasks();

// Channel C of the 16 pixels in V0..V2, shifted down to its 5 high bits, one byte a pixel.
__attribute__((target("ssse3"))) inline __m128i Channel5(__m128i V0, __m128i V1, __m128i V2,
                                                         std::size_t C) {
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

// Writes to Cells the cell (TFastColorLookup::CellOf) of each of the 16 pixels of blue, green,
// red bytes at P.
__attribute__((target("ssse3"))) inline void CellsWithSSSE3(const std::uint8_t* P,
                                                            std::uint16_t* Cells) {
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

}  // namespace snapdeck::blockcells

#endif
