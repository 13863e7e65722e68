// Base exception classes shared by every layer.
//
// `Exception` is the general error with a fixed text; every error class of the system derives from
// it. `EAbort` is the silent abort: an operator handler ends without a message (the routines raise
// it right after showing their own message, and the handler runner swallows it).
#pragma once

#include <stdexcept>
#include <string>

namespace zel {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  // The message as the operator sees it (Windows-1252 text).
  std::string Message() const { return what(); }
};

class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

// Raises the silent abort.
[[noreturn]] inline void Abort() { throw EAbort(); }

}  // namespace zel
