#pragma once
// The names of command-line captures that the user does not type: the pictures folder of the
// desktop's user directories, a name of the capture's date and time that never replaces a file,
// and strftime sequences in a name the user gave.

#include <ctime>
#include <filesystem>
#include <string>

#include "app/capture/BackendChoice.h"

namespace snapdeck {

// XDG_PICTURES_DIR of user-dirs.dirs ($XDG_CONFIG_HOME, else ~/.config), else ~/Pictures.
// Throws std::runtime_error when HOME is not set.
std::filesystem::path PicturesFolder(const EnvironmentLookup& Environment);

// File with each strftime sequence replaced by its text for Time, %% by a percent sign. A
// sequence's text never holds a "/" (%D gives 01-02-27), so that the name stays in the folder
// that File names. Throws std::invalid_argument, with one line, for a sequence that strftime
// does not have or that would put a control character into the name (%n, %t).
std::string ExpandFileName(const std::string& File, const std::tm& Time);

// Makes Folder if it is missing and reserves in it Snapdeck_YYYY-MM-DD_HH-MM-SS.png for Time
// (made as an empty file, so that a capture in the same second takes the next name), or the
// name with _2, _3 and so on where that is taken. Throws std::runtime_error when the folder
// cannot be made or written.
std::filesystem::path ReserveCaptureName(const std::filesystem::path& Folder, const std::tm& Time);

}  // namespace snapdeck
