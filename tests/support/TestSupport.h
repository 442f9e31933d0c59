#pragma once
// Helpers shared by the tests: whole-file reads and writes, and running a shell command such as
// an external decoder. The exception check is in ExceptionText.h, the temporary folder in
// TempDir.h.

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace snapdeck::test {

// The bytes of a whole file; empty when it cannot be read, so that a check of them fails or a
// wait for a file to appear reads again.
inline std::vector<std::uint8_t> ReadFileBytes(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same as text.
inline std::string ReadFileText(const std::string& Name) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(Name);
  return {bytes.begin(), bytes.end()};
}

// Writes Content as the whole file; throws std::runtime_error when that fails.
inline void WriteFileBytes(const std::string& Name, const std::vector<std::uint8_t>& Content) {
  std::ofstream out(Name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(Content.data()), std::streamsize(Content.size()));
  if (!out) throw std::runtime_error("cannot write " + Name);
}

// Runs a shell command and returns its exit status (-1 when a signal ended it). With Output, what
// it prints on standard output is collected there; without, it goes to the test's own.
inline int RunCommand(const std::string& Command, std::vector<std::uint8_t>* Output = nullptr) {
  int status = -1;
  if (Output == nullptr) {
    status = std::system(Command.c_str());
  } else {
    Output->clear();
    FILE* pipe = ::popen(Command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::uint8_t buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
      Output->insert(Output->end(), buffer, buffer + n);
    status = ::pclose(pipe);
  }
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Text as one word of the shell, in single quotes.
inline std::string Quote(const std::string& Text) {
  std::string quoted = "'";
  for (char c : Text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace snapdeck::test
