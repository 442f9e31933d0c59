#pragma once
// Helpers shared by the tests: whole-file reads and writes, and running an external decoder.
// The exception check is in ExceptionText.h, the temporary folder in TempDir.h.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace snapdeck::testing {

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
