#pragma once
// TPicture holds one graphic or none, as the picture of an image view does, and keeps the
// registry of graphic classes by file extension (the GIF unit registers itself there) and the
// clipboard format names.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Graphic.h"

namespace snapdeck {

class TBitmap;

// One registered graphic class: the extension without the dot, lower case ("gif"), the
// description ("GIF Image"), the class name and a factory of new, empty objects.
struct TFileFormat {
  std::string Extension;
  std::string Description;
  std::string ClassName;
  std::function<std::unique_ptr<TGraphic>()> Create;
};

class TPicture : public TPersistent {
 public:
  TPicture() = default;
  ~TPicture() override;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  std::string ClassName() const override { return "TPicture"; }

  // The graphic held, or nullptr.
  TGraphic* Graphic() const { return graphic_.get(); }
  // Holds Value from now on (nullptr: nothing); the earlier graphic is freed.
  void SetGraphic(std::unique_ptr<TGraphic> Value);
  // The bitmap held. When the picture holds nothing or another kind of graphic, a new, empty
  // TBitmap replaces it first.
  TBitmap& Bitmap();

  // 0 when the picture holds nothing.
  int Width() const;
  int Height() const;

  // Nothing when the picture holds no graphic; otherwise the graphic's SaveToFile.
  void SaveToFile(const std::string& FileName);
  // Creates a graphic of the class registered for the file's extension and loads the file into
  // it; an unknown extension raises EInvalidGraphic (kUnknownExtension).
  void LoadFromFile(const std::string& FileName);

  // TPicture: copies the other picture's graphic (through the graphic's ImportFrom);
  // TGraphic: holds a copy of it; nullptr: holds nothing.
  void ImportFrom(const TPersistent* Source) override;

  TNotifyEvent OnChange;

  // The registry. "bmp" (TBitmap, "Bitmaps") is always there. Registering an extension again
  // replaces the earlier entry. Extensions are compared without case and without a dot.
  static void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                 const std::string& ClassName,
                                 std::function<std::unique_ptr<TGraphic>()> Create);
  static void UnregisterFileFormat(const std::string& Extension);
  // The entry for Extension ("gif", ".GIF", ...), or nullptr; valid until the registry changes.
  static const TFileFormat* FindFileFormat(const std::string& Extension);
  static std::vector<TFileFormat> FileFormats();

  // RegisterClipboardFormat: the same name always gives the same number, from 0xC000 on.
  static unsigned RegisterClipboardFormat(const std::string& Name);

 private:
  void Changed();

  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace snapdeck
