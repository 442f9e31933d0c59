#pragma once
// The "Save" command of the main window: opens the save dialog, lets the default extension
// alone choose the writer, and hands that writer the confirmed path with the extension forced
// onto it.

#include <string>

#include "save/SaveDialog.h"
#include "save/SaveTypes.h"

namespace snapdeck {

// The writers the save command chooses from. Each gets the target name; failures leave as
// exceptions.
class IImageWriters {
 public:
  virtual ~IImageWriters() = default;
  virtual void Save(TSaveType Type, const std::string& Target) = 0;
};

class SaveCommand {
 public:
  // Gives SavePic its settings (filter, "jpg", "screenshot", overwrite prompt) and makes
  // SavePicTypeChange its type-change handler. Both references must outlive the command.
  SaveCommand(ISaveDialog& SavePic, IImageWriters& Writers);
  SaveCommand(const SaveCommand&) = delete;
  SaveCommand& operator=(const SaveCommand&) = delete;
  ~SaveCommand();

  // The "Save" button: cancel writes nothing; a confirmed name goes to the writer that
  // DefaultExt names. When the target name differs from the confirmed one and already exists,
  // the dialog's overwrite question is asked for it too, and "No" writes nothing.
  void Button4Click();

  // Runs inside the open dialog on every change of the file type.
  void SavePicTypeChange();

 private:
  ISaveDialog& SavePic;
  IImageWriters& Writers;
};

}  // namespace snapdeck
