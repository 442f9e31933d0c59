// The save command: file type to writer, confirmed path to target name, and the type-change
// handler that keeps DefaultExt and FileName in step with the dialog's type list.

#include "save/SaveCommand.h"

#include <filesystem>
#include <system_error>

#include "save/ApplyExtension.h"

namespace snapdeck {

namespace {

// Extensions of the file types 1, 2 and 3 of the filter.
constexpr const char* kTypeExtensions[] = {"jpg", "bmp", "gif"};

bool PathExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(path), error);
}

}  // namespace

SaveCommand::SaveCommand(ISaveDialog& savePic, IImageWriters& writers)
    : SavePic(savePic), Writers(writers) {
  SavePic.SetFilter(std::string(kSavePicFilter));
  SavePic.SetDefaultExt(std::string(kSavePicDefaultExt));
  SavePic.SetFileName(std::string(kSavePicFileName));
  SavePic.SetOptions(kSavePicOptions);
  SavePic.OnTypeChange = [this] { SavePicTypeChange(); };
}

SaveCommand::~SaveCommand() {
  SavePic.OnTypeChange = nullptr;
}

void SaveCommand::SavePicTypeChange() {
  const int index = SavePic.FilterIndex();
  if (index >= 1 && index <= 3) SavePic.SetDefaultExt(kTypeExtensions[index - 1]);
  SavePic.SetFileName(ApplyExtension(SavePic.FileName(), SavePic.DefaultExt()));
}

void SaveCommand::Button4Click() {
  if (!SavePic.Execute()) return;

  const std::string ext = SavePic.DefaultExt();
  if (ext != "jpg" && ext != "bmp" && ext != "gif") return;

  const std::string confirmed = SavePic.FileName();
  const std::string target = ApplyExtension(confirmed, ext);
  // The dialog asked only about the confirmed name; a different target that exists gets the
  // same question before it is replaced.
  if (target != confirmed && (SavePic.Options() & ofOverwritePrompt) && PathExists(target) &&
      !SavePic.ConfirmOverwrite(target)) {
    return;
  }

  if (ext == "jpg") {
    Writers.SaveJPG(target);
  } else if (ext == "bmp") {
    Writers.SaveBMP(target);
  } else {
    Writers.SaveGIF(target);
  }
}

}  // namespace snapdeck
