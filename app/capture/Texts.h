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

// The desktop notification while a capture waits for the hot key: prefix, the key ("Ctrl+G"),
// then what the key does in that mode.
inline constexpr std::string_view ArmedHintPrefix = "Press ";
inline constexpr std::string_view ArmedHintWindow = " to capture the window in front";
inline constexpr std::string_view ArmedHintSelection = " to freeze the screen for a selection";

// The context menu of the capture view.
inline constexpr std::string_view CopyMenuItem = "Copy";
inline constexpr std::string_view SaveMenuItem = "Save...";
inline constexpr std::string_view CopyPathMenuItem = "Copy Path";
inline constexpr std::string_view EditMenuItem = "Edit...";

// Shown by "Active Window" and "Free Selection" when no hot key could release the capture.
inline constexpr std::string_view NoHotKeyRegistered =
    "No capture hot key is registered. Choose a key combination first.";

// One line on stderr when the program starts with neither a Wayland nor an X11 display.
inline constexpr std::string_view NeedsDisplay =
    "snapdeck: needs a Wayland or an X11 display; neither is set (WAYLAND_DISPLAY, DISPLAY)";
// The same when the display that the session names cannot be opened; the back end's name
// ("X11", "Wayland") between the two parts.
inline constexpr std::string_view CannotOpenDisplayPrefix = "snapdeck: cannot open the ";
inline constexpr std::string_view CannotOpenDisplaySuffix =
    " display; needs a Wayland or an X11 display (WAYLAND_DISPLAY, DISPLAY)";
// --backend or SNAPDECK_BACKEND naming no back end; the name given between the two parts.
inline constexpr std::string_view UnknownBackendPrefix = "snapdeck: unknown back end \"";
inline constexpr std::string_view UnknownBackendSuffix = "\" (choose x11 or wayland)";

// One line on stderr when the X11 display's screen offers no visual that the windows can paint
// on (an 8-bit PseudoColor screen).
inline constexpr std::string_view NeedsTrueColorDisplay =
    "snapdeck: needs a TrueColor display (16, 24 or 32-bit); this screen offers none";

// Shown by "Active Window" and "Free Selection" on a desktop that lets no program have a
// global key (a Wayland desktop whose portal offers no global shortcuts): they stay shown.
inline constexpr std::string_view NoGlobalKeysWindow =
    "This desktop gives programs no global keys, so no key can release the capture. Bind "
    "\"snapdeck window FILE\" to a shortcut in the desktop's settings to capture the active "
    "window.";
inline constexpr std::string_view NoGlobalKeysSelection =
    "This desktop gives programs no global keys, so no key can release the capture. Bind "
    "\"snapdeck select FILE\" to a shortcut in the desktop's settings to capture a selection.";
// Shown by "Active Window" where the desktop does not tell which window is in front.
inline constexpr std::string_view NoForegroundWindow =
    "The active window is not available on this desktop: it does not tell programs which "
    "window is in front.";

}  // namespace snapdeck::texts
