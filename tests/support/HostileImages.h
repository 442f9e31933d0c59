#pragma once
// The hostile input files every image reader of this system must refuse: empty and cut files,
// lying or out-of-range header fields, formats and depths it does not read. Each one is built
// from a small valid file with one thing broken, so a case shows exactly what it tests. The
// BMP cases serve the platform's loader and snapdeck-convert, the PPM cases the tool alone.

#include <cstdint>
#include <string>
#include <vector>

namespace snapdeck::test {

using TBytes = std::vector<std::uint8_t>;

struct THostileImage {
  std::string Name;  // what is wrong, also usable as a file name
  TBytes Bytes;
  bool Bmp;  // a BMP case (else PPM or neither)
};

// Valid files: a 24-bit BMP of Width x Height (negative: top-down) whose pixel bytes count
// up from Seed, an 8-bit BMP of 3 x 2 with a 4-entry colour table, a P6 PPM of Width x Height.
TBytes ValidBmp24(std::int32_t Width, std::int32_t Height, std::uint8_t Seed = 0);
TBytes ValidBmp8();
TBytes ValidPpm(int Width, int Height, const std::string& Header = "");

// Every hostile case. None holds more than 256 KB, whatever size its header claims.
std::vector<THostileImage> HostileImages();

void Put16(TBytes& Bytes, std::size_t At, std::uint32_t Value);
void Put32(TBytes& Bytes, std::size_t At, std::uint32_t Value);

}  // namespace snapdeck::test
