// The hostile image files of HostileImages.h.

#include "tests/support/HostileImages.h"

#include <climits>

namespace snapdeck::test {

void Put16(TBytes& Bytes, std::size_t At, std::uint32_t Value) {
  Bytes[At] = std::uint8_t(Value);
  Bytes[At + 1] = std::uint8_t(Value >> 8);
}

void Put32(TBytes& Bytes, std::size_t At, std::uint32_t Value) {
  Put16(Bytes, At, Value & 0xFFFF);
  Put16(Bytes, At + 2, Value >> 16);
}

namespace {

// Offsets of the BMP header fields (file header, then BITMAPINFOHEADER).
constexpr std::size_t kFileSize = 2, kPixelOffset = 10, kHeaderSize = 14, kWidth = 18, kHeight = 22,
                      kPlanes = 26, kBits = 28, kCompression = 30, kColorsUsed = 46;

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 at -O3 takes the vector's growth and the insert of the pixels behind the header for
// reads and writes past its end (its -Warray-bounds and -Wstringop-overread false positives on
// vector::insert); every index here lies within the size just given.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
TBytes Bmp(std::int32_t Width, std::int32_t Height, int Bits, std::uint32_t TableEntries,
           const TBytes& Pixels) {
  const std::uint32_t offset = 54 + 4 * TableEntries;
  TBytes b(offset, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, kFileSize, std::uint32_t(offset + Pixels.size()));
  Put32(b, kPixelOffset, offset);
  Put32(b, kHeaderSize, 40);
  Put32(b, kWidth, std::uint32_t(Width));
  Put32(b, kHeight, std::uint32_t(Height));
  Put16(b, kPlanes, 1);
  Put16(b, kBits, std::uint32_t(Bits));
  Put32(b, 34, std::uint32_t(Pixels.size()));
  Put32(b, kColorsUsed, TableEntries);
  for (std::uint32_t i = 0; i < TableEntries; ++i) {
    b[54 + 4 * i] = std::uint8_t(60 * i);       // blue
    b[54 + 4 * i + 1] = std::uint8_t(255 - i);  // green
    b[54 + 4 * i + 2] = std::uint8_t(i);        // red
  }
  b.insert(b.end(), Pixels.begin(), Pixels.end());
  return b;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TBytes Text(const std::string& S) {
  return TBytes(S.begin(), S.end());
}

}  // namespace

TBytes ValidBmp24(std::int32_t Width, std::int32_t Height, std::uint8_t Seed) {
  const std::size_t used = std::size_t(Width) * 3, stride = (used + 3) / 4 * 4;
  TBytes pixels(stride * std::size_t(Height < 0 ? -std::int64_t(Height) : Height));
  for (std::size_t i = 0; i < pixels.size(); ++i)
    if (i % stride < used) pixels[i] = std::uint8_t(Seed + i);  // zero padding
  return Bmp(Width, Height, 24, 0, pixels);
}

TBytes ValidBmp8() {
  return Bmp(3, 2, 8, 4, {0, 1, 2, 0, 3, 2, 1, 0});
}

TBytes ValidPpm(int Width, int Height, const std::string& Header) {
  TBytes b = Text(Header.empty()
                      ? "P6\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n255\n"
                      : Header);
  for (int i = 0; i < Width * Height * 3; ++i) b.push_back(std::uint8_t(7 * i));
  return b;
}

std::vector<THostileImage> HostileImages() {
  std::vector<THostileImage> cases;
  const auto bmp = [&](const std::string& Name, auto Break) {
    TBytes b = ValidBmp24(3, 2);
    Break(b);
    cases.push_back({Name, std::move(b), true});
  };
  const auto bmp8 = [&](const std::string& Name, auto Break) {
    TBytes b = ValidBmp8();
    Break(b);
    cases.push_back({Name, std::move(b), true});
  };
  const auto ppm = [&](const std::string& Name, TBytes Bytes) {
    cases.push_back({Name, std::move(Bytes), false});
  };

  ppm("empty", {});
  cases.push_back({"bmp-magic-only", Text("BM"), true});
  ppm("ppm-magic-only", Text("P6"));
  ppm("not-an-image", Text("GIF89a\1\0\1\0"));

  // Cut headers: every length from the magic up to the last header byte, and the table.
  const TBytes full = ValidBmp24(3, 2);
  for (std::size_t n = 3; n < 54; ++n)
    cases.push_back(
        {"bmp-cut-at-" + std::to_string(n), TBytes(full.begin(), full.begin() + long(n)), true});
  const TBytes indexed = ValidBmp8();
  for (std::size_t n : {55u, 60u, 69u})
    cases.push_back({"bmp8-table-cut-at-" + std::to_string(n),
                     TBytes(indexed.begin(), indexed.begin() + long(n)), true});
  const TBytes p6 = ValidPpm(2, 2);
  for (std::size_t n = 3; n < 11; ++n)
    ppm("ppm-cut-at-" + std::to_string(n), TBytes(p6.begin(), p6.begin() + long(n)));

  // Pixel data cut short: never padded with invented pixels.
  bmp("bmp-pixels-short", [](TBytes& b) { b.pop_back(); });
  bmp("bmp-pixels-missing", [](TBytes& b) { b.resize(54); });
  bmp("bmp-topdown-pixels-short", [](TBytes& b) {
    Put32(b, kHeight, std::uint32_t(-2));
    b.pop_back();
  });
  ppm("ppm-pixels-short", TBytes(p6.begin(), p6.end() - 1));

  // Sizes.
  bmp("bmp-width-0", [](TBytes& b) { Put32(b, kWidth, 0); });
  bmp("bmp-width-negative", [](TBytes& b) { Put32(b, kWidth, std::uint32_t(-3)); });
  bmp("bmp-height-0", [](TBytes& b) { Put32(b, kHeight, 0); });
  bmp("bmp-height-int-min", [](TBytes& b) { Put32(b, kHeight, std::uint32_t(INT_MIN)); });
  bmp("bmp-width-65536", [](TBytes& b) { Put32(b, kWidth, 65536); });
  bmp("bmp-height-65536", [](TBytes& b) { Put32(b, kHeight, 65536); });
  // The same with all their pixels there, so that only the limit refuses them.
  cases.push_back({"bmp1-width-65536-complete", Bmp(65536, 1, 1, 2, TBytes(8192, 0x55)), true});
  cases.push_back(
      {"bmp1-height-65536-complete", Bmp(1, 65536, 1, 2, TBytes(4 * 65536, 0x80)), true});
  bmp("bmp-topdown-height-65536", [](TBytes& b) { Put32(b, kHeight, std::uint32_t(-65536)); });
  bmp("bmp-size-product-overflows", [](TBytes& b) {
    Put32(b, kWidth, INT_MAX);
    Put32(b, kHeight, INT_MAX);
  });
  bmp("bmp-size-lies", [](TBytes& b) {
    Put32(b, kWidth, 65535);
    Put32(b, kHeight, 65535);
  });
  ppm("ppm-width-0", ValidPpm(0, 2));
  ppm("ppm-height-0", ValidPpm(2, 0));
  ppm("ppm-width-65536", Text("P6\n65536 1\n255\n"));
  ppm("ppm-height-65536", Text("P6\n1 65536\n255\n"));
  ppm("ppm-size-lies", Text("P6\n65535 65535\n255\n\1\2\3"));
  ppm("ppm-size-overflows", Text("P6\n18446744073709551617 1\n255\n"));
  ppm("ppm-negative-width", Text("P6\n-2 2\n255\n"));

  // Header fields.
  bmp("bmp-header-size-0", [](TBytes& b) { Put32(b, kHeaderSize, 0); });
  bmp("bmp-header-size-3", [](TBytes& b) { Put32(b, kHeaderSize, 3); });
  bmp("bmp-header-size-huge", [](TBytes& b) { Put32(b, kHeaderSize, 0xFFFFFFF0u); });
  for (std::uint32_t bits : {0u, 7u, 33u, 64u})
    bmp("bmp-bits-" + std::to_string(bits), [bits](TBytes& b) { Put16(b, kBits, bits); });
  bmp("bmp-planes-0", [](TBytes& b) { Put16(b, kPlanes, 0); });
  for (std::uint32_t c : {1u, 2u, 4u, 5u})  // RLE8, RLE4, JPEG, PNG
    bmp8("bmp-compression-" + std::to_string(c), [c](TBytes& b) { Put32(b, kCompression, c); });
  bmp("bmp-bitfields-at-24-bits", [](TBytes& b) { Put32(b, kCompression, 3); });
  bmp("bmp-pixel-offset-in-header", [](TBytes& b) { Put32(b, kPixelOffset, 20); });
  bmp("bmp-pixel-offset-past-end",
      [](TBytes& b) { Put32(b, kPixelOffset, std::uint32_t(b.size() + 1)); });
  bmp("bmp-pixel-offset-huge", [](TBytes& b) { Put32(b, kPixelOffset, 0xFFFFFFFFu); });
  bmp8("bmp8-colours-257", [](TBytes& b) { Put32(b, kColorsUsed, 257); });
  bmp8("bmp8-colours-huge", [](TBytes& b) { Put32(b, kColorsUsed, 0x40000000u); });
  bmp8("bmp8-index-beyond-table", [](TBytes& b) { b[b.size() - 2] = 200; });  // before the padding

  // PPM headers.
  for (const char* maxval : {"0", "1", "254", "256", "65535"})
    ppm(std::string("ppm-maxval-") + maxval,
        ValidPpm(2, 2, std::string("P6\n2 2\n") + maxval + "\n"));
  ppm("ppm-no-space-after-magic", ValidPpm(2, 2, "P62 2\n255\n"));
  ppm("ppm-no-space-after-maxval", ValidPpm(2, 2, "P6\n2 2\n255"));
  ppm("ppm-comment-after-maxval", ValidPpm(2, 2, "P6\n2 2\n255#x\n"));
  ppm("ppm-ascii", Text("P3\n1 1\n255\n0 0 0\n"));
  return cases;
}

}  // namespace snapdeck::test
