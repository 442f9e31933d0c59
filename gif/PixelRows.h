#pragma once
// Small helpers over rows of 24-bit pixels (blue, green, red bytes) shared by the quantiser and
// the row mapping: a pixel as a 24-bit key, and the test whether a block of pixels equals the
// block of the row above.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace snapdeck::pixelrows {

// Pixels per block of a row.
inline constexpr int Block = 16;

// Blue in the low byte, then green, then red.
inline std::uint32_t LoadPixel(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
}

// The same from a 4-byte load; the byte after the pixel must be readable.
inline std::uint32_t LoadPixelWide(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v & 0xFFFFFFu;
}

// Whether Count pixels (at most Block) at A and at B are equal.
inline bool PixelsEqual(const std::uint8_t* A, const std::uint8_t* B, int Count) {
#if defined(__SSE2__)
  if (Count == Block) {
    auto eq = [&](int at) {
      return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(A + at)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + at)));
    };
    return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(eq(0), eq(16)), eq(32))) == 0xFFFF;
  }
#endif
  return std::memcmp(A, B, static_cast<std::size_t>(3 * Count)) == 0;
}

}  // namespace snapdeck::pixelrows
