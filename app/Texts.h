#pragma once
// The program's own fixed texts: captions, list items and messages. Code and tests use these
// constants, so each text is written down in one place only.

#include <array>
#include <string_view>

namespace snapdeck::texts {

inline constexpr std::string_view MainCaption = "Orvel Snapdeck";
inline constexpr std::string_view OverlayCaption = "Form2";
inline constexpr std::string_view KeyCombinationLabel = "Key combination to capture";
inline constexpr std::string_view KeySeparatorLabel = "_";
inline constexpr std::string_view ActiveWindowButton = "Active Window";
inline constexpr std::string_view FreeSelectionButton = "Free Selection";
inline constexpr std::string_view DesktopButton = "Desktop";
inline constexpr std::string_view SaveButton = "Save";
inline constexpr std::string_view ExitButton = "Exit";

// The modifier list, in item order, and the text it shows at start.
inline constexpr std::array<std::string_view, 2> ModifierItems = {"ALT", "CRTL"};
inline constexpr std::string_view ModifierStartText = "CRTL";
inline constexpr std::string_view LetterStartText = "G";

// "Unable to assign " + modifier name + "-" + key character + " as hotkey."
inline constexpr std::string_view HotKeyFailurePrefix = "Unable to assign ";
inline constexpr std::string_view HotKeyFailureSuffix = " as hotkey.";
inline constexpr std::string_view AltName = "Alt";
inline constexpr std::string_view CtrlName = "Ctrl";

// Shown by "Active Window" and "Free Selection" when no hot key could release the capture.
inline constexpr std::string_view NoHotKeyRegistered =
    "No capture hot key is registered. Choose a key combination first.";

// One line on stderr when the program starts without an X server to talk to.
inline constexpr std::string_view NeedsX11Display =
    "snapdeck: needs an X11 display; none could be opened (is DISPLAY set?)";

}  // namespace snapdeck::texts
