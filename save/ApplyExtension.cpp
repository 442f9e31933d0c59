// File naming of the save command. The folder part of a path ends at its last "\" or ":", as
// on the platform this program first ran on, and also at its last "/", the separator here.

#include "save/ApplyExtension.h"

namespace snapdeck {

std::string ApplyExtension(std::string_view Name, std::string_view Ext) {
  const std::size_t lastSeparator = Name.find_last_of("\\:/");
  const std::size_t nameStart = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
  const std::size_t dot = Name.find('.', nameStart);

  std::string result;
  if (dot != std::string_view::npos && dot + 1 != Name.size()) {
    result.assign(Name.substr(0, dot));
  } else {
    result.assign(Name);
  }
  result += '.';
  result += Ext;
  return result;
}

}  // namespace snapdeck
