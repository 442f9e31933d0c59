#pragma once
// The exception classes of the platform layer. Every failure the program reports is one of
// these: a fixed English text that travels up to the event handler and is shown there.

#include <stdexcept>
#include <string>

namespace snapdeck {

// Root of every exception the project throws on purpose.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A graphic that cannot be read, converted or written.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// An operation a graphic does not allow in its current state ("Scan line index out of range").
class EInvalidGraphicOperation : public Exception {
 public:
  using Exception::Exception;
};

// A value that cannot be converted (a file name, a number in a header).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Base of the stream failures.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be created: "Cannot create file %s".
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A file that cannot be opened: "Cannot open file %s".
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A short or failed write: "Stream write error".
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A short or failed read: "Stream read error".
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Memory that cannot be had, with a text that says for what.
class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};

// A system resource that cannot be had: "Out of system resources".
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace snapdeck
