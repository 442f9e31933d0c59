#pragma once
// The editor's fixed texts: the window's title, the tools with their keys, the options and the
// buttons. Code and tests use these constants.

#include <array>
#include <string_view>

namespace snapdeck::texts {

inline constexpr std::string_view EditorCaption = "Edit capture - Orvel Snapdeck";

// A tool: its name on the toolbar (also its accessible name) and its one-letter key.
struct ToolText {
  std::string_view Name;
  char Key;
};

// In the order of the toolbar, which is the order of EditorTool.
inline constexpr std::array<ToolText, 12> EditorTools = {{
    {"Select", 'V'},
    {"Arrow", 'A'},
    {"Line", 'L'},
    {"Rectangle", 'R'},
    {"Ellipse", 'E'},
    {"Pen", 'P'},
    {"Highlighter", 'H'},
    {"Text", 'T'},
    {"Counter", 'N'},
    {"Blur", 'B'},
    {"Pixelate", 'X'},
    {"Crop", 'C'},
}};

inline constexpr std::string_view ColourButton = "Colour";
inline constexpr std::string_view WidthLabel = "Width";
inline constexpr std::string_view FontSizeLabel = "Font size";
inline constexpr std::string_view FilledCheck = "Filled";
inline constexpr std::string_view BackingLabel = "Text backing";
inline constexpr std::string_view BackingOutline = "Outline";
inline constexpr std::string_view BackingSolid = "Solid box";
inline constexpr std::string_view UndoButton = "Undo";
inline constexpr std::string_view RedoButton = "Redo";
inline constexpr std::string_view ZoomInButton = "Zoom in";
inline constexpr std::string_view ZoomOutButton = "Zoom out";
inline constexpr std::string_view ActualSizeButton = "1:1";
inline constexpr std::string_view ActualSizeName = "Actual size";
inline constexpr std::string_view EditorSaveButton = "Save";
inline constexpr std::string_view EditorCopyButton = "Copy";
inline constexpr std::string_view EditorDoneButton = "Done";
inline constexpr std::string_view EditorCancelButton = "Cancel";
inline constexpr std::string_view PictureName = "Picture";

inline constexpr std::string_view TextPromptTitle = "Text";
inline constexpr std::string_view TextPromptLabel = "Text of the mark:";

}  // namespace snapdeck::texts
