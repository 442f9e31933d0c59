// The converter's one pass over the pixels: 3-byte input pixels into a capture's layout.

#include "tools/PixelRows.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SNAPDECK_PIXEL_ROWS_SSSE3 1
#endif

namespace snapdeck {

void WidenRowScalar(const std::uint8_t* In, std::uint8_t* Out, int Width, bool RedFirst, int Step) {
  const int r = RedFirst ? 0 : 2;
  const int b = RedFirst ? 2 : 0;
  if (Step == 4) {
    for (int x = 0; x < Width; ++x, In += 3, Out += 4) {
      const std::uint32_t word =
          std::uint32_t(In[b]) | std::uint32_t(In[1]) << 8 | std::uint32_t(In[r]) << 16;
      std::memcpy(Out, &word, 4);
    }
    return;
  }
  for (int x = 0; x < Width; ++x, In += 3, Out += 3) {
    Out[0] = In[b];
    Out[1] = In[1];
    Out[2] = In[r];
  }
}

#ifdef SNAPDECK_PIXEL_ROWS_SSSE3
namespace {

// One shuffle a block: 4 pixels into 16 bytes, or 5 pixels into 15 bytes (and one byte that the
// next block or the scalar tail writes again). A block reads 16 bytes, so blocks go only while
// 6 pixels remain, which keeps every load and store inside the rows.
__attribute__((target("ssse3"))) int WidenBlocks(const std::uint8_t* In, std::uint8_t* Out,
                                                 int Width, bool RedFirst, int Step) {
  const char z = char(0x80);  // a shuffle index that gives 0
  const __m128i toBgrx = RedFirst ? _mm_setr_epi8(2, 1, 0, z, 5, 4, 3, z, 8, 7, 6, z, 11, 10, 9, z)
                                  : _mm_setr_epi8(0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z);
  const __m128i toBgr = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, z);
  const int perBlock = Step == 4 ? 4 : 5;
  int x = 0;
  // Blue-first pixels at 3 bytes stay as they are: a plain copy does it.
  if (Step == 3 && !RedFirst) {
    std::memcpy(Out, In, std::size_t(Width) * 3);
    return Width;
  }
  const __m128i shuffle = Step == 4 ? toBgrx : toBgr;
  for (; x + 6 <= Width; x += perBlock) {
    const __m128i pixels =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + std::ptrdiff_t{3} * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + std::ptrdiff_t{Step} * x),
                     _mm_shuffle_epi8(pixels, shuffle));
  }
  return x;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3") != 0;
  return has;
}

}  // namespace
#endif

void WidenRow(const std::uint8_t* In, std::uint8_t* Out, int Width, bool RedFirst, int Step) {
  if (Width <= 0) return;
  int done = 0;
#ifdef SNAPDECK_PIXEL_ROWS_SSSE3
  if (HasSsse3()) done = WidenBlocks(In, Out, Width, RedFirst, Step);
#endif
  WidenRowScalar(In + std::ptrdiff_t{3} * done, Out + std::ptrdiff_t{Step} * done, Width - done,
                 RedFirst, Step);
}

}  // namespace snapdeck
