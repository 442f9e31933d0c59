// Where a command-line capture goes when the user names no file, and the strftime sequences of
// a name that the user gave.

#include "app/capture/CaptureFileName.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace snapdeck {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPicturesKey = "XDG_PICTURES_DIR=";
// The conversions of strftime (GNU's included) that give text fit for a file name.
constexpr std::string_view kConversions = "aAbBcCdDeFgGhHIjklmMpPrRsSTuUVwWxXyYzZ";
constexpr std::string_view kFlags = "_-0^#";

// The pictures folder that a user-dirs.dirs file names: a value in double quotes (a backslash
// takes the next character as it is) that is "$HOME/..." or an absolute path. The last line
// that says so counts.
std::optional<fs::path> PicturesOfUserDirs(const fs::path& file, const std::string& home) {
  std::ifstream in(file);
  std::optional<fs::path> found;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view rest = line;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (rest.substr(0, kPicturesKey.size()) != kPicturesKey) continue;
    rest.remove_prefix(kPicturesKey.size());
    if (rest.empty() || rest.front() != '"') continue;
    std::string value;
    bool closed = false;
    for (std::size_t i = 1; i < rest.size() && !closed; ++i) {
      if (rest[i] == '\\' && i + 1 < rest.size()) {
        value += rest[++i];
      } else if (rest[i] == '"') {
        closed = true;
      } else {
        value += rest[i];
      }
    }
    if (!closed) continue;
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      found = fs::path(home + value.substr(5));
    } else if (!value.empty() && value.front() == '/') {
      found = fs::path(value);
    }
  }
  return found;
}

// A character of the name in a message: as it is, or \xHH where it would break the line.
std::string Shown(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte != 0x7F) return std::string(1, c);
  static constexpr char kHex[] = "0123456789abcdef";
  return {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
}

}  // namespace

fs::path PicturesFolder(const EnvironmentLookup& Environment) {
  const std::optional<std::string> home = Environment("HOME");
  if (!home || home->empty())
    throw std::runtime_error("HOME is not set, so there is no pictures folder: name a FILE");
  const std::optional<std::string> config = Environment("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is no such folder, as the XDG base directory rules have it.
  const fs::path configFolder = config && !config->empty() && config->front() == '/'
                                    ? fs::path(*config)
                                    : fs::path(*home) / ".config";
  if (auto pictures = PicturesOfUserDirs(configFolder / "user-dirs.dirs", *home)) return *pictures;
  return fs::path(*home) / "Pictures";
}

std::string ExpandFileName(const std::string& File, const std::tm& Time) {
  std::string out;
  for (std::size_t i = 0; i < File.size(); ++i) {
    if (File[i] != '%') {
      out += File[i];
      continue;
    }
    const std::size_t start = i++;
    if (i < File.size() && File[i] == '%') {
      out += '%';
      continue;
    }
    while (i < File.size() && kFlags.find(File[i]) != std::string_view::npos) ++i;
    while (i < File.size() && File[i] >= '0' && File[i] <= '9') ++i;
    if (i < File.size() && (File[i] == 'E' || File[i] == 'O')) ++i;
    if (i >= File.size() || kConversions.find(File[i]) == std::string_view::npos) {
      const std::string sequence =
          i >= File.size() ? File.substr(start) : File.substr(start, i - start) + Shown(File[i]);
      throw std::invalid_argument("\"" + sequence +
                                  "\" in the file name is no strftime sequence "
                                  "(%% writes a percent sign)");
    }
    const std::string format = File.substr(start, i - start + 1);
    std::array<char, 256> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), format.c_str(), &Time);
    for (std::size_t k = 0; k < length; ++k) out += text[k] == '/' ? '-' : text[k];
  }
  return out;
}

fs::path ReserveCaptureName(const fs::path& Folder, const std::tm& Time) {
  std::error_code error;
  fs::create_directories(Folder, error);
  if (error) {
    throw std::runtime_error("cannot make the pictures folder " + Folder.string() + ": " +
                             error.message());
  }
  std::array<char, 64> stamp{};
  std::strftime(stamp.data(), stamp.size(), "Snapdeck_%Y-%m-%d_%H-%M-%S", &Time);
  for (unsigned n = 1;; ++n) {
#if defined(__GNUC__) && !defined(__clang__)
    // GCC 12 at -O3 takes the inlined insert of "_" + a string for a copy onto itself of some
    // exabytes (its -Wrestrict false positive on operator+ with a temporary string).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    fs::path name =
        Folder / (std::string(stamp.data()) + (n > 1 ? "_" + std::to_string(n) : "") + ".png");
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST || n == 100000) {
      throw std::runtime_error("cannot write into the pictures folder " + Folder.string() + ": " +
                               std::strerror(errno));
    }
  }
}

}  // namespace snapdeck
