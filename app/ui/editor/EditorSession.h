#pragma once
// The editor for the command line: an image file read for editing, refused with a reason
// before any window opens when it is not one, and a run of the editor until it ends.

#include <memory>
#include <string>

namespace snapdeck {

class TBitmap;

// The largest picture the editor opens: its 32-bit pixels in at most this many bytes (Qt's
// own limit for reading an image), and no side longer than kMaxEditSide.
inline constexpr long long kMaxEditBytes = 256LL * 1024 * 1024;
inline constexpr int kMaxEditSide = 32767;

// Reads the PNG, JPEG, BMP or GIF file File into a 32-bit bitmap (transparent parts over
// white). Its size is checked from the file's header before any pixel is allocated. Raises
// std::runtime_error with one line without the program's name: a file that is missing or
// cannot be opened, a folder, a file that is no such image or is truncated, a picture too
// large.
std::unique_ptr<TBitmap> ReadImageForEditing(const std::string& File);

// Shows the editor on Capture and runs until it ends: the edited picture when the user saved
// (Ctrl+S), nullptr when the user gave up (Escape, Cancel, closing the window).
std::unique_ptr<TBitmap> RunEditor(const TBitmap& Capture);

}  // namespace snapdeck
