#pragma once
// Small synthetic pictures for the colour reduction tests: rows of blue, green, red bytes with
// a stride that may carry padding, made from a fixed seed so that every run sees the same pixels.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace snapdeck::testimages {

struct Image {
  int Width = 0;
  int Height = 0;
  std::ptrdiff_t Stride = 0;
  std::vector<std::uint8_t> Bgr;

  Image(int width, int height, int padding = 0)
      : Width(width),
        Height(height),
        Stride(3 * width + padding),
        Bgr(static_cast<std::size_t>(Stride) * height) {}
  void Set(int x, int y, int r, int g, int b) {
    std::uint8_t* p = &Bgr[static_cast<std::size_t>(y * Stride + 3 * x)];
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
  }
};

// A smooth two-way gradient with a third channel that waves along the diagonal.
inline Image Gradient(int width, int height) {
  Image img(width, height, 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      img.Set(x, y, 255 * x / (width - 1 > 0 ? width - 1 : 1),
              255 * y / (height - 1 > 0 ? height - 1 : 1), (x * 7 + y * 3) % 256);
    }
  }
  return img;
}

// Runs of random length in random colours drawn from a set of `colors`; with `repeatRows` some
// rows copy the one above, as window backgrounds do in a screen capture.
inline Image Runs(int width, int height, int colors, unsigned seed, bool repeatRows = true) {
  Image img(width, height);
  std::mt19937 rng(seed);
  std::vector<std::uint32_t> set(static_cast<std::size_t>(colors));
  for (auto& c : set) c = rng() & 0xFFFFFF;
  for (int y = 0; y < height; ++y) {
    if (repeatRows && y > 0 && rng() % 3 == 0) {
      std::copy_n(&img.Bgr[static_cast<std::size_t>((y - 1) * img.Stride)], img.Stride,
                  &img.Bgr[static_cast<std::size_t>(y * img.Stride)]);
      continue;
    }
    int x = 0;
    while (x < width) {
      const std::uint32_t c = set[rng() % set.size()];
      const int len = 1 + static_cast<int>(rng() % 9);
      for (int i = 0; i < len && x < width; ++i, ++x) {
        img.Set(x, y, static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>(c & 0xFF));
      }
    }
  }
  return img;
}

// A photograph's texture: a smooth gradient with noise of up to 12 on every channel, so that
// almost every pixel differs from its neighbour and new colours keep arriving.
inline Image Photo(int width, int height, unsigned seed) {
  Image img(width, height, 2);
  std::mt19937 rng(seed);
  auto noisy = [&](int v) { return std::clamp(v + static_cast<int>(rng() % 25) - 12, 0, 255); };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      img.Set(x, y, noisy(255 * x / width), noisy(255 * y / height), noisy((x + 2 * y) % 256));
    }
  }
  return img;
}

}  // namespace snapdeck::testimages
