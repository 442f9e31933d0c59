// The fixed palettes of the colour reduction: grey steps, black and white, the grey ramp, the
// web cube and the screen's halftone palette.

#include <vector>

#include "ColorReduction.h"
#include "platform/Exception.h"
#include "platform/Messages.h"

namespace snapdeck {

namespace {

// PC_NOCOLLAPSE: the entry keeps a place of its own in the system palette.
constexpr std::uint8_t NoCollapse = 4;

TPalette GrayPalette(std::initializer_list<int> Levels) {
  std::vector<TPaletteEntry> entries;
  for (const int g : Levels) {
    const auto v = static_cast<std::uint8_t>(g);
    entries.push_back({v, v, v, NoCollapse});
  }
  return TPalette(std::move(entries));
}

}  // namespace

TPalette MakeFourGraysPalette() {
  return GrayPalette({0, 128, 192, 255});
}

TPalette MakeBlackWhitePalette() {
  return GrayPalette({0, 255});
}

TPalette MakeGrayRampPalette() {
  std::vector<TPaletteEntry> entries;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    entries.push_back({v, v, v, NoCollapse});
  }
  return TPalette(std::move(entries));
}

TPalette MakeWebCubePalette() {
  std::vector<TPaletteEntry> entries;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        entries.push_back({static_cast<std::uint8_t>(51 * r), static_cast<std::uint8_t>(51 * g),
                           static_cast<std::uint8_t>(51 * b), 0});
      }
    }
  }
  return TPalette(std::move(entries));
}

TPalette MakeHalftonePalette(const IScreenDevice* Screen) {
  if (Screen == nullptr) throw EOutOfResources(kOutOfResources);
  return CreateHalftonePalette();
}

}  // namespace snapdeck
