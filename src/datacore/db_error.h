// EDbError: the database error of the data access layer, with the server's or client's error number
// and the component (dataset, command or connection) whose operation failed. Raised for a named
// component, its text reads the component name, ": " and the message. `FailedComponent` is the
// object itself when the raiser knows it, `FailedConnection` the connection whose session the error
// passed through (neither owned; nullptr when not known). A handler further up may meet the error
// after the failed component is gone: it compares these addresses, never follows them.
#pragma once

#include <string>

#include "datacore/component.h"
#include "platform/exceptions.h"

namespace zel {

class EDbError : public Exception {
 public:
  EDbError(int error_code, const std::string& message, const std::string& component = {})
      : Exception(component.empty() ? message : component + ": " + message),
        ErrorCode(error_code),
        Component(component) {}

  // Whether the error means the connection to the server is lost, and whether it is a duplicate
  // key; a plain database error is neither (the MySQL error decides by its code).
  virtual bool IsFatalError() const { return false; }
  virtual bool IsKeyViolation() const { return false; }

  int ErrorCode;
  std::string Component;  // name of the failing component; empty when none
  TComponent* FailedComponent = nullptr;
  const TComponent* FailedConnection = nullptr;
};

}  // namespace zel
