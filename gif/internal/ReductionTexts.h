#pragma once
// The fixed texts of the colour reduction's failures, used by the code that raises them and by
// the tests that check them.

namespace snapdeck {

inline constexpr const char* sUnsupportedPixelFormat = "Unsupported PixelFormat";
inline constexpr const char* sInvalidImageDimensions = "Invalid image dimensions";
inline constexpr const char* sImageHasNoDIB = "Image has no DIB";
inline constexpr const char* sScanLineOutOfRange = "Scan line index out of range";
inline constexpr const char* sDIBOutOfMemory = "Failed to allocate memory for GIF DIB";
inline constexpr const char* sInvalidPaletteBits = "Palette bits must be within 1 to 8";
inline constexpr const char* sInvalidColorLimit = "Color limit must be within 1 to 256";
inline constexpr const char* sInvalidTreeDepth = "Octree depth must be within 1 to 8";

}  // namespace snapdeck
