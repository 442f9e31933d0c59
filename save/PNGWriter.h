#pragma once
// The PNG writer of the save command: the capture, lossless, as a PNG file. True colour
// captures become 8-bit RGB with a filter chosen for each row; indexed captures (8-bit screens,
// 1, 4 and 8-bit bitmaps) keep their indices and palette. The zlib stream is made in bands on
// the threads this process may use, and the file is written through the safe file writing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Picture.h"
#include "platform/RowsReady.h"

namespace snapdeck {

// The text for a save with no picture (or an empty one): a PNG cannot have a side of 0.
inline constexpr std::string_view kPNGNoPicture = "There is no picture to save as PNG";

// Options for tests and benchmarks; the save command uses the defaults.
struct TPNGOptions {
  int Level = 0;          // libdeflate's compression level, 1 to 12; 0: chosen for each band
  int ForcedFilter = -1;  // 0 to 4: every true-colour row takes this filter
  int Bands = 0;          // bands of rows compressed on threads of their own; 0: automatic
};

// The whole PNG file of Bitmap, in memory. An empty bitmap raises EInvalidGraphic
// (kPNGNoPicture). The bitmap is not changed: formats other than 24 and 32-bit blue, green,
// red and the indexed ones are written from a private copy converted to 24 bits.
std::vector<std::uint8_t> EncodePNG(const TBitmap& Bitmap, const TPNGOptions& Options = {});

// EncodePNG of a bitmap that another thread is still filling from the top down, as Ready
// tells: nothing of the bitmap (not even its size) is read before Ready has its first row, and
// each band of rows is filtered and compressed once Ready has all of them, so that the work
// goes on while the rest arrive. Gives nullopt when Ready is closed before every row has come.
std::optional<std::vector<std::uint8_t>> EncodePNGAsRowsArrive(const TBitmap& Bitmap,
                                                               TRowsReady& Ready);

// Writes the picture's bitmap to FileName as a PNG file. A picture without a bitmap, or with an
// empty one, raises EInvalidGraphic (kPNGNoPicture) before any file is created. On any other
// failure ("Cannot create file %s", "Stream write error") no new file is left and an existing
// one keeps its content.
void SavePNG(TPicture& Picture, const std::string& FileName);

}  // namespace snapdeck
