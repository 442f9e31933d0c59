#pragma once
// The writers of the save command over the picture of the main window's image view, or for a
// while over another picture (the editor's).

#include <functional>
#include <string>

#include "platform/Picture.h"
#include "save/SaveCommand.h"

namespace snapdeck {

class PictureWriters : public IImageWriters {
 public:
  // Picture is the image view's picture; it must outlive this object.
  explicit PictureWriters(TPicture& Picture) : picture_(&Picture) {}
  void Save(TSaveType Type, const std::string& Target) override {
    WritePicture(Type, *picture_, Target);
    ++saves_;
    if (OnSaved) OnSaved(Target);
  }

  // Told the name of each file written, after it is written.
  std::function<void(const std::string& Target)> OnSaved;

  // The picture the next saves write; it must outlive them.
  void SetPicture(TPicture& Picture) { picture_ = &Picture; }
  // How many saves have been written.
  int Saves() const { return saves_; }

 private:
  TPicture* picture_;
  int saves_ = 0;
};

}  // namespace snapdeck
