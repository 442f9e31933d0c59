#pragma once
// Helpers shared by the tests: a check of an exception's type and exact text, a temporary
// folder that removes itself, whole-file reads, and running an external decoder.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace snapdeck::testing {

// Runs Statement and checks that it throws exactly ExceptionType (or a descendant) with the
// text Text.
#define EXPECT_THROW_TEXT(Statement, ExceptionType, Text)                           \
  do {                                                                              \
    try {                                                                           \
      Statement;                                                                    \
      ADD_FAILURE() << "no exception from " #Statement;                             \
    } catch (const ExceptionType& e) {                                              \
      EXPECT_EQ(std::string(e.what()), std::string(Text)) << "from " #Statement;    \
    } catch (const std::exception& e) {                                             \
      ADD_FAILURE() << "wrong exception type from " #Statement << ": " << e.what(); \
    }                                                                               \
  } while (false)

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "snapdeck-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& Name) const { return (path_ / Name).string(); }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& Name, const std::vector<std::uint8_t>& Bytes) {
  std::ofstream out(Name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

// Runs a shell command and returns what it printed on standard output; Status gets its exit
// status.
inline std::vector<std::uint8_t> RunCommand(const std::string& Command, int* Status = nullptr) {
  std::vector<std::uint8_t> out;
  FILE* pipe = ::popen(Command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::uint8_t buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.insert(out.end(), buffer, buffer + n);
  const int status = ::pclose(pipe);
  if (Status) *Status = status;
  return out;
}

}  // namespace snapdeck::testing
