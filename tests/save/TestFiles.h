#pragma once
// Small helpers of the saving tests: test images and binary PPM files. File reads, commands and
// the temporary folder are those of tests/support.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace snapdeck::test {

// An image of red, green, blue triplets, rows from the top.
struct TRgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;
  const std::uint8_t* Pixel(int x, int y) const {
    return &Pixels[(static_cast<std::size_t>(y) * Width + x) * 3];
  }
};

// Smooth gradients with sharp edges and some noise: enough to exercise every table.
inline TRgbImage MakeTestImage(int width, int height, unsigned seed) {
  TRgbImage image{width, height,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  unsigned state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const int noise = static_cast<int>((state >> 16) & 15) - 8;
      std::uint8_t* p = &image.Pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      const bool block = ((x / 16) + (y / 16)) % 3 == 0;
      p[0] =
          static_cast<std::uint8_t>(std::clamp(x * 255 / std::max(1, width - 1) + noise, 0, 255));
      p[1] = static_cast<std::uint8_t>(
          block ? 20 : std::clamp(y * 255 / std::max(1, height - 1), 0, 255));
      p[2] = static_cast<std::uint8_t>(block ? 230 : 128 + noise);
    }
  }
  return image;
}

// Smooth colour gradients, as on a photograph or a desktop background.
inline TRgbImage MakeSmoothImage(int width, int height) {
  TRgbImage image{width, height,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &image.Pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(255 * x / std::max(1, width - 1));
      p[1] = static_cast<std::uint8_t>(255 * y / std::max(1, height - 1));
      p[2] = static_cast<std::uint8_t>(127.5 + 127.5 * std::sin((x + y) / 40.0));
    }
  }
  return image;
}

inline void WritePpm(const std::string& path, const TRgbImage& image) {
  std::string header =
      "P6\n" + std::to_string(image.Width) + " " + std::to_string(image.Height) + "\n255\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), image.Pixels.begin(), image.Pixels.end());
  WriteFileBytes(path, bytes);
}

// Reads a binary PPM of maxval 255, as djpeg and ImageMagick write it.
inline TRgbImage ReadPpm(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  std::size_t pos = 0;
  auto token = [&] {
    while (pos < bytes.size() && (std::isspace(bytes[pos]) || bytes[pos] == '#')) {
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else {
        ++pos;
      }
    }
    std::string t;
    while (pos < bytes.size() && !std::isspace(bytes[pos])) t += static_cast<char>(bytes[pos++]);
    return t;
  };
  if (token() != "P6") throw std::runtime_error("not a P6 file: " + path);
  TRgbImage image;
  image.Width = std::stoi(token());
  image.Height = std::stoi(token());
  if (token() != "255") throw std::runtime_error("maxval is not 255: " + path);
  ++pos;
  image.Pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
  if (image.Pixels.size() != static_cast<std::size_t>(image.Width) * image.Height * 3) {
    throw std::runtime_error("short PPM: " + path);
  }
  return image;
}

// Peak signal-to-noise ratio of two images of the same size, in dB.
inline double Psnr(const TRgbImage& a, const TRgbImage& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.Pixels.size(); ++i) {
    const double d = static_cast<double>(a.Pixels[i]) - b.Pixels[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.Pixels.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace snapdeck::test
