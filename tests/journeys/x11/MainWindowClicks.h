#pragma once
// Where the desktop tests click on the main window: the centres of its controls, in
// client-area pixels. The strip along the bottom starts at y = 328; its left panel is at
// x = 1 and its right panel at x = 456, one pixel below the strip's bevel (y = 329). The
// desktop journeys, the X fault tests and scripts/longrun.sh (which reads the numbers from this
// file) click here, so each value stays a plain number on a line of its own.

namespace snapdeck::test::clicks {

inline constexpr int ActiveWindowX = 52;    // 1 + 7 + 44
inline constexpr int FreeSelectionX = 144;  // 1 + 102 + 41
inline constexpr int DesktopX = 231;        // 1 + 189 + 41
inline constexpr int ButtonRowY = 381;      // 329 + 40 + 12
inline constexpr int SaveX = 504;           // 456 + 8 + 40, also the x of Exit
inline constexpr int SaveY = 349;           // 329 + 8 + 12
inline constexpr int ExitY = 381;           // 329 + 40 + 12
inline constexpr int ModifierListX = 165;   // 1 + 144 + 20
inline constexpr int LetterListX = 245;     // 1 + 232 + 12
inline constexpr int ListY = 347;           // 329 + 8 + 10

}  // namespace snapdeck::test::clicks
