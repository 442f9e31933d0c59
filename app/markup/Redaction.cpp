// The fill of a redacted box from the colours around it.

#include "app/markup/Redaction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace snapdeck {

namespace {

// Blue, green and red of one pixel or one sample, in floating point.
using Colour = std::array<float, 3>;

// The colours along one edge of the box, one sample a pixel of the edge; empty when no pixel
// lies beyond the edge.
using Profile = std::vector<Colour>;

const std::uint8_t* PixelAt(const PixelRows32& Image, int X, int Y) {
  return Image.Data + std::size_t(Y) * Image.Stride + std::size_t(X) * 4;
}

// Mean colour of the pixels from (X, Y) on, Count steps of (DX, DY) each, for each of Length
// positions stepped along (AX, AY).
Profile Band(const PixelRows32& Image, int X, int Y, int AX, int AY, int Length, int DX, int DY,
             int Count) {
  Profile profile(std::size_t(Length), Colour{});
  if (Count <= 0) return {};
  for (int i = 0; i < Length; ++i) {
    Colour sum{};
    for (int k = 0; k < Count; ++k) {
      const std::uint8_t* p = PixelAt(Image, X + i * AX + k * DX, Y + i * AY + k * DY);
      for (int c = 0; c < 3; ++c) sum[std::size_t(c)] += static_cast<float>(p[c]);
    }
    for (int c = 0; c < 3; ++c)
      profile[std::size_t(i)][std::size_t(c)] = sum[std::size_t(c)] / float(Count);
  }
  return profile;
}

// A box blur of Radius along the profile, the window shortened at both ends.
void Smooth(Profile& P, int Radius) {
  if (P.empty() || Radius <= 0) return;
  const int n = static_cast<int>(P.size());
  std::vector<Colour> prefix(P.size() + 1, Colour{});
  for (std::size_t i = 0; i < P.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c) prefix[i + 1][c] = prefix[i][c] + P[i][c];
  }
  for (int i = 0; i < n; ++i) {
    const int lo = std::max(0, i - Radius);
    const int hi = std::min(n, i + Radius + 1);
    for (std::size_t c = 0; c < 3; ++c) {
      P[std::size_t(i)][c] =
          (prefix[std::size_t(hi)][c] - prefix[std::size_t(lo)][c]) / float(hi - lo);
    }
  }
}

// Weights 1/d^2 for the distances 1 .. Length from one edge (Rising) or from the other.
std::vector<float> Weights(int Length, bool Rising, bool Present) {
  std::vector<float> w(std::size_t(Length), 0.0F);
  if (!Present) return w;
  for (int i = 0; i < Length; ++i) {
    const float d = Rising ? float(i + 1) : float(Length - i);
    w[std::size_t(i)] = 1.0F / (d * d);
  }
  return w;
}

std::uint8_t ToByte(float V) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(V), 0L, 255L));
}

// A small shade for block (BX, BY) of a pixelation, from -10 to 10: a fixed hash of the
// block's place, so that the blocks read as a mosaic rather than as a smooth ramp.
float BlockShade(int BX, int BY) {
  std::uint32_t h = std::uint32_t(BX) * 0x9E3779B1U ^ std::uint32_t(BY) * 0x85EBCA77U;
  h ^= h >> 15;
  h *= 0x2C1B3C6DU;
  h ^= h >> 12;
  return float(h % 21U) - 10.0F;
}

}  // namespace

void Redact(PixelRows32 Image, const TRect& Box, RedactionKind Kind, int BlockSize,
            std::uint8_t FourthByte) {
  const int x0 = std::max(Box.Left, 0);
  const int y0 = std::max(Box.Top, 0);
  const int x1 = std::min(Box.Right, Image.Width);
  const int y1 = std::min(Box.Bottom, Image.Height);
  if (x1 <= x0 || y1 <= y0) return;
  const int w = x1 - x0;
  const int h = y1 - y0;

  // The bands just outside each edge, as deep as the image allows.
  const int above = std::min(kRedactionBand, y0);
  const int below = std::min(kRedactionBand, Image.Height - y1);
  const int before = std::min(kRedactionBand, x0);
  const int after = std::min(kRedactionBand, Image.Width - x1);
  Profile top = Band(Image, x0, y0 - 1, 1, 0, w, 0, -1, above);
  Profile bottom = Band(Image, x0, y1, 1, 0, w, 0, 1, below);
  Profile left = Band(Image, x0 - 1, y0, 0, 1, h, -1, 0, before);
  Profile right = Band(Image, x1, y0, 0, 1, h, 1, 0, after);
  Smooth(top, std::max(3, w / 8));
  Smooth(bottom, std::max(3, w / 8));
  Smooth(left, std::max(3, h / 8));
  Smooth(right, std::max(3, h / 8));

  const std::vector<float> wTop = Weights(h, true, !top.empty());
  const std::vector<float> wBottom = Weights(h, false, !bottom.empty());
  const std::vector<float> wLeft = Weights(w, true, !left.empty());
  const std::vector<float> wRight = Weights(w, false, !right.empty());
  const bool none = top.empty() && bottom.empty() && left.empty() && right.empty();

  // The fill at (I, J) of the box.
  const auto fill = [&](int I, int J) {
    if (none) return Colour{128.0F, 128.0F, 128.0F};
    const auto i = std::size_t(I);
    const auto j = std::size_t(J);
    Colour sum{};
    float weight = 0;
    const auto add = [&](const Profile& P, std::size_t At, float W) {
      if (P.empty()) return;
      for (std::size_t c = 0; c < 3; ++c) sum[c] += W * P[At][c];
      weight += W;
    };
    add(top, i, wTop[j]);
    add(bottom, i, wBottom[j]);
    add(left, j, wLeft[i]);
    add(right, j, wRight[i]);
    for (float& v : sum) v /= weight;
    return sum;
  };
  const auto store = [&](int X, int Y, const Colour& C, float Shade) {
    std::uint8_t* p = Image.Data + std::size_t(Y) * Image.Stride + std::size_t(X) * 4;
    p[0] = ToByte(C[0] + Shade);
    p[1] = ToByte(C[1] + Shade);
    p[2] = ToByte(C[2] + Shade);
    p[3] = FourthByte;
  };

  if (Kind == rkBlur) {
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) store(x0 + i, y0 + j, fill(i, j), 0.0F);
    }
    return;
  }
  const int block = std::max(2, BlockSize);
  for (int by = 0; by * block < h; ++by) {
    for (int bx = 0; bx * block < w; ++bx) {
      const int ci = std::min(bx * block + block / 2, w - 1);
      const int cj = std::min(by * block + block / 2, h - 1);
      const Colour c = fill(ci, cj);
      const float shade = BlockShade(bx, by);
      for (int j = by * block; j < std::min(h, (by + 1) * block); ++j) {
        for (int i = bx * block; i < std::min(w, (bx + 1) * block); ++i) {
          store(x0 + i, y0 + j, c, shade);
        }
      }
    }
  }
}

}  // namespace snapdeck
