#pragma once
// File naming of the save command: the confirmed path gets the extension of the chosen file
// type forced onto its file-name part.

#include <string>
#include <string_view>

namespace snapdeck {

// Returns Name with everything from the first "." of its file-name part replaced by "." and
// Ext, or Name followed by "." and Ext when that part holds no "." or its first "." is the
// last character of Name. The file-name part is the text after the last "\", ":" or "/".
// Characters are compared byte for byte and Ext is inserted unchanged.
std::string ApplyExtension(std::string_view Name, std::string_view Ext);

}  // namespace snapdeck
