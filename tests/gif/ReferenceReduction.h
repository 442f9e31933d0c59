#pragma once
// Plain, unoptimised versions of the octree quantiser and the cached nearest-colour mapping,
// written step by step the way the algorithms read: one pixel at a time, a tree of owned nodes.
// The tests hold the fast code to these on many images.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace snapdeck::reference {

struct Rgb {
  int R, G, B;
};

class Octree {
 public:
  Octree(int limit, int depth) : limit_(limit), depth_(depth) {}

  void Feed(const std::uint8_t* bgr, int width, int height, std::ptrdiff_t stride) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = bgr + y * stride + 3 * x;
        Insert(root_, p[2], p[1], p[0], 0);
        while (leaves_ > limit_) Merge();
      }
    }
  }

  std::vector<Rgb> Export() const {
    std::vector<Rgb> out;
    if (root_) Collect(*root_, out);
    return out;
  }

 private:
  struct Node {
    bool terminal = false;
    std::uint64_t hits = 0, r = 0, g = 0, b = 0;
    Node* next = nullptr;
    std::array<std::unique_ptr<Node>, 8> kids;
  };

  void Insert(std::unique_ptr<Node>& link, int r, int g, int b, int level) {
    if (!link) {
      link = std::make_unique<Node>();
      link->terminal = level == depth_;
      if (link->terminal) {
        ++leaves_;
      } else {
        link->next = reducible_[level];
        reducible_[level] = link.get();
      }
    }
    if (link->terminal) {
      ++link->hits;
      link->r += r;
      link->g += g;
      link->b += b;
      return;
    }
    const int s = 7 - level;
    const int slot = ((r >> s) & 1) * 4 + ((g >> s) & 1) * 2 + ((b >> s) & 1);
    Insert(link->kids[slot], r, g, b, level + 1);
  }

  void Merge() {
    int level = depth_ - 1;
    while (level > 0 && reducible_[level] == nullptr) --level;
    Node* node = reducible_[level];
    reducible_[level] = node->next;
    std::uint64_t r = 0, g = 0, b = 0;
    int k = 0;
    for (auto& kid : node->kids) {
      if (!kid) continue;
      node->hits += kid->hits;
      r += kid->r;
      g += kid->g;
      b += kid->b;
      kid.reset();
      ++k;
    }
    node->terminal = true;
    node->r = r;
    node->g = g;
    node->b = b;
    leaves_ -= k - 1;
  }

  static void Collect(const Node& n, std::vector<Rgb>& out) {
    if (n.terminal) {
      if (n.hits == 0) {
        out.push_back({0, 0, 0});
      } else {
        out.push_back({static_cast<int>(n.r / n.hits), static_cast<int>(n.g / n.hits),
                       static_cast<int>(n.b / n.hits)});
      }
      return;
    }
    for (const auto& kid : n.kids) {
      if (kid) Collect(*kid, out);
    }
  }

  int limit_, depth_;
  int leaves_ = 0;
  std::unique_ptr<Node> root_;
  std::array<Node*, 8> reducible_{};
};

// Maps every pixel through a cell cache seeded by the palette, rows alternating direction.
inline std::vector<std::uint8_t> MapNearest(const std::vector<Rgb>& palette,
                                            const std::uint8_t* bgr, int width, int height,
                                            std::ptrdiff_t stride) {
  std::vector<int> cells(32768, -1);
  auto cellOf = [](int r, int g, int b) { return (b >> 3) * 1024 + (g >> 3) * 32 + (r >> 3); };
  for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
    int& c = cells[cellOf(palette[i].R, palette[i].G, palette[i].B)];
    if (c < 0) c = i;
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height);
  int step = 1, x = 0;
  for (int y = 0; y < height; ++y) {
    while (x >= 0 && x < width) {
      const std::uint8_t* p = bgr + y * stride + 3 * x;
      const int r = p[2], g = p[1], b = p[0];
      int& cell = cells[cellOf(r, g, b)];
      if (cell < 0) {
        int best = 196608;
        for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
          const int d =
              std::abs(r - palette[i].R) + std::abs(g - palette[i].G) + std::abs(b - palette[i].B);
          if (d < best) {
            best = d;
            cell = i;
          }
        }
      }
      out[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(cell);
      x += step;
    }
    step = -step;
    x = step > 0 ? 0 : width - 1;
  }
  return out;
}

}  // namespace snapdeck::reference
