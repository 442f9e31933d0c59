// snapdeck-convert: the program's encoders without its window. Reads a BMP or binary PPM,
// makes it a capture of the test screen device (32 bits a pixel unless --depth says
// otherwise) and writes exactly the output name through the writer its extension picks.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/Messages.h"
#include "platform/Picture.h"
#include "platform/StandardStreams.h"
#include "save/SaveTypes.h"
#include "tools/ConvertHelp.h"
#include "tools/ConvertInput.h"

namespace snapdeck {
namespace {

constexpr const char* kProgram = "snapdeck-convert";

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

int Fail(const std::string& file, const std::string& message) {
  WriteErrorLine(std::string(kProgram) + ": " + EscapeControls(file) + ": " +
                 EscapeControls(message));
  return 1;
}

int UsageError(const std::string& message) {
  WriteErrorLine(std::string(kProgram) + ": " + EscapeControls(message) + "\nTry '" + kProgram +
                 " --help'.");
  return 1;
}

// The bytes of the input file, read to its end. Only a regular file is read (links followed):
// a FIFO would block and a device such as /dev/zero would never end. The file is read, not
// mapped: a mapped file that shrinks while it is read ends the process with SIGBUS, where a
// read just comes to the end early, which is refused here.
class TInputBytes {
 public:
  explicit TInputBytes(const std::string& name) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    if (std::filesystem::is_directory(status)) throw EFOpenError("is a folder, not an image file");
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      throw EFOpenError("is not a regular file");
    }
    TFileStream file(name, fmOpenRead);  // raises "Cannot open file %s"
    const std::int64_t size = file.Size();
    if (size > 0) read_.reserve(static_cast<std::size_t>(size));
    std::uint8_t chunk[1 << 16];
    for (;;) {
      const std::int64_t got = file.Read(chunk, sizeof chunk);
      if (got <= 0) break;
      read_.insert(read_.end(), chunk, chunk + got);
    }
    if (std::int64_t(read_.size()) < size) {
      throw EReadError("the file shrank while it was read (" + std::to_string(read_.size()) +
                       " of " + std::to_string(size) + " bytes)");
    }
  }

  std::span<const std::uint8_t> Bytes() const { return read_; }

 private:
  std::vector<std::uint8_t> read_;
};

int Run(int argc, char** argv) {
  std::vector<std::string> names;
  int depth = 32;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << FormatHelp(ConvertPage(), {});
      return 0;
    }
    if (arg == "--version") {
      std::cout << kProgram << " " << SNAPDECK_VERSION << '\n';
      return 0;
    }
    std::string value;
    if (arg == "--depth") {
      if (i + 1 >= argc) return UsageError("--depth needs a value");
      value = argv[++i];
    } else if (arg.rfind("--depth=", 0) == 0) {
      value = arg.substr(8);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + arg);
    } else {
      names.push_back(arg);
      continue;
    }
    if (value != "32" && value != "24" && value != "16" && value != "8") {
      return UsageError("--depth must be 32, 24, 16 or 8, not " + value);
    }
    depth = std::stoi(value);
  }
  if (names.size() != 2) return UsageError("needs INPUT and OUTPUT");
  const std::string& input = names[0];
  const std::string& output = names[1];

  const std::optional<TSaveType> type = SaveTypeOfFileName(output);
  if (!type) return Fail(output, "unknown extension (use .jpg, .bmp, .gif or .png)");
  if (SameFile(input, output)) return Fail(output, "is the input file; choose another output");

  TPicture picture;
  try {
    const TInputBytes bytes(input);
    picture.SetGraphic(ReadCapture(bytes.Bytes(), depth));
  } catch (const std::bad_alloc&) {
    return Fail(input, "not enough memory for this image");
  } catch (const Exception& e) {
    return Fail(input, e.what());
  }
  try {
    WritePicture(*type, picture, output);
  } catch (const std::bad_alloc&) {
    return Fail(output, "not enough memory to write this image");
  } catch (const Exception& e) {
    return Fail(output, e.what());
  }
  return 0;
}

}  // namespace
}  // namespace snapdeck

int main(int argc, char** argv) {
  snapdeck::PrepareStandardStreams();
  return snapdeck::Run(argc, argv);
}
