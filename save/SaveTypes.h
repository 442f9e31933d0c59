#pragma once
// The file types the program writes, in one table: their place, label and pattern in the Save
// dialog, their extension, and their writer. The Save button chooses by the dialog's default
// extension; the command-line tools choose by the extension of the name they are given.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Picture.h"

namespace snapdeck {

enum TSaveType : std::uint8_t {
  stJPEG = 0,
  stBMP = 1,
  stGIF = 2,
  stPNG = 3,
};

struct TSaveTypeInfo {
  TSaveType Type;
  std::string_view Label;    // "JPEG File"
  std::string_view Pattern;  // "*.jpg"
  std::string_view Ext;      // "jpg": the dialog's default extension for the type
};

// The Save dialog's types, numbered from 1 in this order.
inline constexpr TSaveTypeInfo kSaveTypes[] = {
    {stJPEG, "JPEG File", "*.jpg", "jpg"},
    {stBMP, "BMP File", "*.bmp", "bmp"},
    {stGIF, "GIF File", "*.gif", "gif"},
    {stPNG, "PNG File", "*.png", "png"},
};

namespace detail {

struct TFilterText {
  std::array<char, 128> Text{};
  std::size_t Size = 0;
};

// Labels and patterns of kSaveTypes, all separated by "|".
constexpr TFilterText MakeSaveFilter() {
  TFilterText filter;
  auto append = [&filter](std::string_view part) {
    for (char c : part) filter.Text[filter.Size++] = c;
  };
  for (const TSaveTypeInfo& type : kSaveTypes) {
    if (filter.Size != 0) append("|");
    append(type.Label);
    append("|");
    append(type.Pattern);
  }
  return filter;
}

inline constexpr TFilterText kSaveFilter = MakeSaveFilter();

}  // namespace detail

// "JPEG File|*.jpg|BMP File|*.bmp|GIF File|*.gif|PNG File|*.png"
inline constexpr std::string_view kSaveTypeFilter(detail::kSaveFilter.Text.data(),
                                                  detail::kSaveFilter.Size);

// The entry of Type in kSaveTypes.
const TSaveTypeInfo& SaveTypeInfo(TSaveType Type);

// The type of the dialog's type number Index (1 for the first), or none.
std::optional<TSaveType> SaveTypeOfIndex(int Index);

// The type whose default extension is exactly Ext (letter case counts), or none.
std::optional<TSaveType> SaveTypeOfDefaultExt(std::string_view Ext);

// The type for the extension of FileName, letter case aside; ".jpeg" is JPEG too. None for
// any other extension or none at all.
std::optional<TSaveType> SaveTypeOfFileName(std::string_view FileName);

// What a save before any capture says: "There is no picture to save as " and the type's name
// ("JPEG", "BMP", "GIF", "PNG"; the PNG writer's own kPNGNoPicture).
inline constexpr std::string_view kNoPictureToSave = "There is no picture to save as ";
std::string NoPictureText(TSaveType Type);

// Writes the picture to FileName with the type's writer. A picture without a capture (no
// graphic, or an empty one) raises EInvalidGraphic (NoPictureText) before any file is created:
// neither an empty new file nor an existing file replaced by one.
void WritePicture(TSaveType Type, TPicture& Picture, const std::string& FileName);

}  // namespace snapdeck
