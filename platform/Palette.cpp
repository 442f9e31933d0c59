// Palettes: creation from entries, entry access, and the default and halftone palettes.

#include "platform/Palette.h"

#include <algorithm>

#include "platform/Exception.h"
#include "platform/Messages.h"

namespace snapdeck {

TPalette::TPalette(std::span<const TPaletteEntry> Entries)
    : TPalette(std::vector<TPaletteEntry>(Entries.begin(), Entries.end())) {}

TPalette::TPalette(std::vector<TPaletteEntry> Entries) : entries_(std::move(Entries)) {
  if (entries_.size() > 256) throw EInvalidGraphic(kTooManyPaletteEntries);
}

int TPalette::GetEntries(int Start, int Count, TPaletteEntry* Out) const {
  if (Start < 0 || Count <= 0 || Start >= this->Count()) return 0;
  const int n = std::min(Count, this->Count() - Start);
  std::copy_n(entries_.begin() + Start, n, Out);
  return n;
}

const TPalette& DefaultPalette() {
  static const TPalette palette(std::vector<TPaletteEntry>{
      {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
      {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
      {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
      {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
      {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
  });
  return palette;
}

TPalette CreateHalftonePalette() {
  const auto& statics = DefaultPalette().Entries();
  std::vector<TPaletteEntry> entries(statics.begin(), statics.begin() + 10);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        entries.push_back({std::uint8_t(51 * r), std::uint8_t(51 * g), std::uint8_t(51 * b), 0});
  for (int i = 0; i < 20; ++i) {
    const auto v = std::uint8_t((i + 1) * 12);
    entries.push_back({v, v, v, 0});
  }
  entries.insert(entries.end(), statics.begin() + 10, statics.end());
  return TPalette(std::move(entries));
}

}  // namespace snapdeck
