// The save command: file type to writer, confirmed path to target name, and the type-change
// handler that keeps DefaultExt and FileName in step with the dialog's type list.

#include "save/SaveCommand.h"

#include <filesystem>
#include <system_error>

#include "save/ApplyExtension.h"

namespace snapdeck {

namespace {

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
  if (const auto type = SaveTypeOfIndex(SavePic.FilterIndex())) {
    SavePic.SetDefaultExt(std::string(SaveTypeInfo(*type).Ext));
  }
  SavePic.SetFileName(ApplyExtension(SavePic.FileName(), SavePic.DefaultExt()));
}

void SaveCommand::Button4Click() {
  if (!SavePic.Execute()) return;

  const std::string ext = SavePic.DefaultExt();
  const auto type = SaveTypeOfDefaultExt(ext);
  if (!type) return;

  const std::string confirmed = SavePic.FileName();
  const std::string target = ApplyExtension(confirmed, ext);
  // The dialog asked only about the confirmed name; a different target that exists gets the
  // same question before it is replaced.
  if (target != confirmed && (SavePic.Options() & ofOverwritePrompt) && PathExists(target) &&
      !SavePic.ConfirmOverwrite(target)) {
    return;
  }

  Writers.Save(*type, target);
}

}  // namespace snapdeck
