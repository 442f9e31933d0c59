#pragma once
// Pictures for the tests on sway: a pattern that differs from pixel to pixel, written as the
// PNG that swaybg shows, and grim's PPM read back, all as 0x00RRGGBB words.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "tests/harness/SwayServer.h"

namespace snapdeck::test {

struct TPicture {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;
  std::uint32_t At(int X, int Y) const {
    return Pixels[std::size_t(Y) * std::size_t(Width) + std::size_t(X)];
  }
  friend bool operator==(const TPicture&, const TPicture&) = default;
};

// Width x Height pixels, each channel a different function of the position.
TPicture Pattern(int Width, int Height);
// The Width x Height part at (X, Y); pixels outside Source are black.
TPicture Crop(const TPicture& Source, int X, int Y, int Width, int Height);
// Source with each pixel a Factor x Factor block.
TPicture Enlarged(const TPicture& Source, int Factor);
// Copies Part into Into with its top-left pixel at (X, Y), clipped to Into.
void Paste(TPicture& Into, const TPicture& Part, int X, int Y);
// Writes Picture as a PNG (through Pillow) at Path.
void WritePng(const TPicture& Picture, const std::string& Path);
// Reads a binary PPM (P6, maxval 255).
TPicture ReadPpm(const std::string& Path);
// Reads any picture file that Pillow decodes (PNG, BMP, GIF, ...), as RGB.
TPicture ReadWithPillow(const std::string& Path);
// grim's picture of the output Output (the whole layout when empty), as the test's root.
TPicture Grim(const SwayServer& Sway, const std::string& Output = "");
// grim's picture of the layout rectangle Geometry ("X,Y WxH", as grim's -g takes it), at the
// density grim chooses.
TPicture GrimRegion(const SwayServer& Sway, const std::string& Geometry);
// grim with Options before the file.
TPicture GrimWith(const SwayServer& Sway, const std::vector<std::string>& Options);
// A headless sway started with Options whose outputs show Background (its PNG for swaybg is
// written and removed here), returned once grim sees it on HEADLESS-1: swaybg draws a moment
// after sway starts. Throws std::runtime_error, with sway's log, where it never does in 60 s.
std::unique_ptr<SwayServer> SwayShowing(const TPicture& Background, SwayOptions Options = {});
// The program (SNAPDECK_PROGRAM) as a user other than root can start it: a copy in a folder open
// to everyone, since the build folder may lie below /root.
const std::string& ProgramForAnyUser();
// The same copy without the screen-copy module beside it, as a broken installation has it.
const std::string& ProgramWithoutScreenCopyModule();
// The environment words to run that copy with ("NAME=value ..."): no session bus, so no portal
// is found, and, under LeakSanitizer, the Wayland proxies left at exit suppressed: Qt's
// Wayland plug-in leaves its own to the end of the process. (Ours are checked where the
// tests use the back end in their own process.)
std::string ProgramEnvironment();

// Where two pictures of one size first differ, as "x,y: 0x... != 0x..."; empty when equal.
std::string FirstDifference(const TPicture& A, const TPicture& B);

// Where in Shown the top-left 200 x 100 pixels of Picture stand, their corner from (1, 1) up to
// (MaxX, MaxY): inside a window's frame, not at the output's own corner (where the background
// itself shows while no window is there); nullopt when nowhere.
std::optional<TPoint> FindPicture(const TPicture& Shown, const TPicture& Picture, int MaxX,
                                  int MaxY);

}  // namespace snapdeck::test
