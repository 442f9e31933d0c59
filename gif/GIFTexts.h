#pragma once
// The fixed texts of the GIF encoder's exceptions and progress reports, used by the code that
// raises them and by the tests that check them.

namespace snapdeck {

inline constexpr const char* kSColorTableOverflow = "Color table overflow";
inline constexpr const char* kSInvalidColorIndex = "Invalid color index";
inline constexpr const char* kSColorTableEmpty = "Color table is empty";
inline constexpr const char* kSUnsupportedObject = "Object type not supported for operation";
inline constexpr const char* kSImageWidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* kSImageHeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* kSImageExceedsScreen = "Image exceeds Logical Screen size";
inline constexpr const char* kSInvalidPixelCoordinates = "Invalid pixel coordinates";
inline constexpr const char* kSImageEmpty = "Image is empty";
inline constexpr const char* kSUnsupportedGIFVersion = "Unsupported GIF version";
inline constexpr const char* kSImageTooLarge =
    "Image too large for GIF: width and height must be at most 65535 pixels";
inline constexpr const char* kSMaskTooSmall = "Transparency mask is smaller than the frame";
inline constexpr const char* kSReductionFailed =
    "Color reduction gave no image: unsupported palette method or dither kind";
inline constexpr const char* kSReadingNotSupported = "Reading GIF files is not supported";
inline constexpr const char* kSIndexBufferTooLarge = "Out of memory for the frame's pixel indices";
inline constexpr const char* kSProgressConverting = "Converting...";
inline constexpr const char* kSProgressSaving = "Saving...";
inline constexpr const char* kSProgressCopying = "Copying...";

}  // namespace snapdeck
