#pragma once
// The fixed texts of the platform layer's exceptions, one constant each, used by the code and
// by the tests, and the small formatter that fills in their %s and %d places.

#include <initializer_list>
#include <string>
#include <string_view>

namespace snapdeck {

inline constexpr const char* kAssignError = "Cannot assign a %s to a %s";
inline constexpr const char* kFCreateError = "Cannot create file %s";
inline constexpr const char* kFOpenError = "Cannot open file %s";
inline constexpr const char* kWriteError = "Stream write error";
inline constexpr const char* kReadError = "Stream read error";
inline constexpr const char* kInvalidStreamOperation = "Invalid stream operation";
inline constexpr const char* kMemoryStreamError = "Out of memory while expanding memory stream";
inline constexpr const char* kScanLineRange = "Scan line index out of range";
inline constexpr const char* kPixelMemoryTooSmall = "Pixel memory too small for the bitmap";
inline constexpr const char* kOutOfResources = "Out of system resources";
// A bitmap whose pixels cannot be allocated; filled with width, height and bits per pixel.
inline constexpr const char* kBitmapTooLarge =
    "Not enough memory for a bitmap of %d x %d pixels at %d bits per pixel";
inline constexpr const char* kInvalidBitmapSize = "Invalid bitmap size %d x %d";
inline constexpr const char* kInvalidPixelFormat = "Invalid pixel format";
inline constexpr const char* kTooManyPaletteEntries = "A palette holds at most 256 entries";
inline constexpr const char* kUnknownExtension = "Unknown picture file extension (.%s)";
// BMP reading: the text names what is wrong with the file.
inline constexpr const char* kBitmapInvalid = "Bitmap image is not valid: %s";

// Replaces each "%s" or "%d" of Pattern, left to right, by the next of Args; "%%" gives "%".
// Missing arguments leave the place empty, extra ones are ignored.
std::string FormatText(std::string_view Pattern, std::initializer_list<std::string_view> Args);

// Text with each control character (below 0x20, and 0x7F) written as \xHH, so that a message
// that holds a file name stays one line whatever the name holds.
std::string EscapeControls(std::string_view Text);

}  // namespace snapdeck
