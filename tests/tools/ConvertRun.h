#pragma once
// Running snapdeck-convert from a test: in a folder, with its exit status and what it printed
// on stderr, and the folder's listing to show that a failed run wrote nothing.

#include <filesystem>
#include <set>
#include <string>

#include "tests/save/TestFiles.h"

namespace snapdeck::testing {

struct TResult {
  int Status;
  std::string Errors;
};

// Runs snapdeck-convert ARGUMENTS (shell words) in Dir, after the shell words of Prefix (a
// limit such as "ulimit -f 1;", or a command such as setpriv that runs the tool); ends it
// after 20 seconds (status 124), so a run that hangs fails instead of blocking the test.
inline TResult Convert(const TTempDir& dir, const std::string& arguments, const std::string& prefix = "") {
  const std::string errors = (dir.Path().parent_path() / (dir.Path().filename().string() + ".stderr")).string();
  const int status = RunCommand("cd " + Quote(dir.Path().string()) + " && " + prefix + " timeout 20 " +
                                Quote(SNAPDECK_CONVERT) + " " + arguments + " >/dev/null 2>" + Quote(errors));
  const std::vector<std::uint8_t> text = ReadFile(errors);
  std::filesystem::remove(errors);
  return {status, std::string(text.begin(), text.end())};
}

inline std::set<std::string> Listing(const TTempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.insert(entry.path().filename().string());
  return names;
}

}  // namespace snapdeck::testing
