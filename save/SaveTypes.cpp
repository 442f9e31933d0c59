// From a type to its table entry and its writer, and from names to types.

#include "save/SaveTypes.h"

#include <cctype>

#include "platform/Exception.h"
#include "save/BMPWriter.h"
#include "save/GIFBranch.h"
#include "save/JPEGWriter.h"
#include "save/PNGWriter.h"

namespace snapdeck {

namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

const TSaveTypeInfo& SaveTypeInfo(TSaveType Type) {
  for (const TSaveTypeInfo& info : kSaveTypes) {
    if (info.Type == Type) return info;
  }
  return kSaveTypes[0];
}

std::optional<TSaveType> SaveTypeOfIndex(int Index) {
  if (Index < 1 || Index > int(std::size(kSaveTypes))) return std::nullopt;
  return kSaveTypes[Index - 1].Type;
}

std::optional<TSaveType> SaveTypeOfDefaultExt(std::string_view Ext) {
  for (const TSaveTypeInfo& info : kSaveTypes) {
    if (info.Ext == Ext) return info.Type;
  }
  return std::nullopt;
}

std::optional<TSaveType> SaveTypeOfFileName(std::string_view FileName) {
  const std::size_t slash = FileName.rfind('/');
  const std::string_view base =
      slash == std::string_view::npos ? FileName : FileName.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view ext = base.substr(dot + 1);
  if (EqualIgnoringCase(ext, "jpeg")) return stJPEG;
  for (const TSaveTypeInfo& info : kSaveTypes) {
    if (EqualIgnoringCase(ext, info.Ext)) return info.Type;
  }
  return std::nullopt;
}

std::string NoPictureText(TSaveType Type) {
  const std::string_view label = SaveTypeInfo(Type).Label;
  return std::string(kNoPictureToSave).append(label.substr(0, label.find(' ')));
}

void WritePicture(TSaveType Type, TPicture& Picture, const std::string& FileName) {
  // The writers themselves would write an empty JPEG or BMP file and a GIF of 0 by 0 pixels,
  // which, saved over an existing file, destroys it.
  const TGraphic* graphic = Picture.Graphic();
  if (graphic == nullptr || graphic->Empty()) throw EInvalidGraphic(NoPictureText(Type));
  switch (Type) {
    case stJPEG:
      SaveJPG(Picture, FileName);
      return;
    case stBMP:
      SaveBMP(Picture, FileName);
      return;
    case stGIF:
      SaveGIF(Picture.Graphic(), FileName);
      return;
    case stPNG:
      SavePNG(Picture, FileName);
      return;
  }
}

}  // namespace snapdeck
