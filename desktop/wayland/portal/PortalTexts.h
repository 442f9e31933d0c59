#pragma once
// The fixed texts of the portal clients, one constant each, used by the code and by the tests.
// %s and %d places are filled in with FormatText (platform/Messages.h).

namespace snapdeck::portal_texts {

// Neither the compositor nor a portal can read the screen (for the choice of back end).
inline constexpr const char* NoScreenGrab =
    "This desktop lets no program read the screen: its compositor offers no wlroots screen "
    "copy, and no desktop portal offers screenshots (org.freedesktop.portal.Screenshot).";

// The user (or the desktop's policy) said no: response 1.
inline constexpr const char* ScreenshotRefused =
    "The desktop did not allow the screenshot: the permission was refused.";
// Any other end of the request: response 2 and beyond.
inline constexpr const char* ScreenshotFailed =
    "The desktop portal could not take the screenshot (response %d).";
// The request's name ("screenshot", "shortcut") and the limit in whole seconds.
inline constexpr const char* NoAnswer =
    "The desktop portal did not answer the %s request within %d seconds.";
// The request's name and the bus's error text.
inline constexpr const char* CallFailed = "The desktop portal failed the %s request: %s";
// The results held no file: the URI as given (empty when there was none).
inline constexpr const char* NoLocalFile =
    "The desktop portal returned no local file for the screenshot: \"%s\"";
// The file's path.
inline constexpr const char* UnreadablePicture =
    "Cannot read the screenshot that the desktop portal saved in %s";
// A file that the reply names but that is no picture file of this user's own to read: the path
// and why ("a symbolic link", "not a regular file", "owned by another user", ...).
inline constexpr const char* RefusedFile =
    "Will not read the file %s that the desktop portal named for the screenshot: %s";
// The shortcut request came back without the combination: the combination as a trigger.
inline constexpr const char* ShortcutNotBound = "The desktop did not bind the shortcut %s.";
inline constexpr const char* ShortcutsRefused =
    "The desktop did not allow the shortcut: the request was refused.";
inline constexpr const char* ShortcutsFailed =
    "The desktop portal could not bind the shortcut (response %d).";
inline constexpr const char* NoSessionHandle = "The desktop portal created no shortcut session.";

inline constexpr const char* ScreenshotRequest = "screenshot";
inline constexpr const char* ShortcutRequest = "shortcut";

}  // namespace snapdeck::portal_texts
