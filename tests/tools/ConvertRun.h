#pragma once
// Running snapdeck-convert from a test: in a folder, with its exit status and what it printed
// on stderr, and the folder's listing to show that a failed run wrote nothing.

#include <stdlib.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "tests/save/TestFiles.h"

namespace snapdeck::test {

struct TResult {
  int Status;
  std::string Errors;
};

// The tool as a user other than root can start it. The build folder may lie below a home
// folder that only root can enter (/root), so a copy in a folder open to everyone stands in;
// the copy goes when the test program ends.
inline const std::string& ConvertForAnyUser() {
  struct TCopy {
    TTempDir Dir;
    std::filesystem::path Tool = Dir.Path() / "snapdeck-convert";
    TCopy() {
      std::filesystem::copy_file(SNAPDECK_CONVERT, Tool);
      const auto open = std::filesystem::perms(0755);
      std::filesystem::permissions(Dir.Path(), open);
      std::filesystem::permissions(Tool, open);
    }
  };
  static const TCopy copy;
  static const std::string tool = copy.Tool.string();
  return tool;
}

// Runs the tool (snapdeck-convert unless Tool names another copy) with ARGUMENTS (shell words)
// in Dir, after the shell words of Prefix (a limit such as "ulimit -f 1;", or a command such as
// setpriv that runs the tool); ends it after 20 seconds (status 124), so a run that hangs fails
// instead of blocking the test.
inline TResult Convert(const TTempDir& dir, const std::string& arguments,
                       const std::string& prefix = "", const std::string& tool = SNAPDECK_CONVERT) {
  const std::string errors =
      (dir.Path().parent_path() / (dir.Path().filename().string() + ".stderr")).string();
  const int status =
      RunCommand("cd " + Quote(dir.Path().string()) + " && " + prefix + " timeout 20 " +
                 Quote(tool) + " " + arguments + " >/dev/null 2>" + Quote(errors));
  const std::vector<std::uint8_t> text = ReadFileBytes(errors);
  std::filesystem::remove(errors);
  return {status, std::string(text.begin(), text.end())};
}

inline std::set<std::string> Listing(const TTempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.insert(entry.path().filename().string());
  return names;
}

}  // namespace snapdeck::test
