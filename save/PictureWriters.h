#pragma once
// The writers of the save command over the picture of the main window's image view.

#include "platform/Picture.h"
#include "save/SaveCommand.h"

namespace snapdeck {

class PictureWriters : public IImageWriters {
 public:
  // Picture is the image view's picture; it must outlive this object.
  explicit PictureWriters(TPicture& Picture) : picture_(Picture) {}
  void Save(TSaveType Type, const std::string& Target) override {
    WritePicture(Type, picture_, Target);
  }

 private:
  TPicture& picture_;
};

}  // namespace snapdeck
