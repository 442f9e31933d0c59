// The BMP writer hands the whole job to the picture: its graphic's save-to-file writes the
// BMP layout safely, and a picture without a graphic writes nothing.

#include "save/BMPWriter.h"

namespace snapdeck {

void SaveBMP(TPicture& picture, const std::string& fileName) {
  picture.SaveToFile(fileName);
}

}  // namespace snapdeck
