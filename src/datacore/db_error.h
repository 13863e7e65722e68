// EDbError: the database error of the data access layer, with the server's or client's error number
// and the component (dataset, command or connection) whose operation failed. Raised for a named
// component, its text reads the component name, ": " and the message.
#pragma once

#include <string>

#include "platform/exceptions.h"

namespace zel {

class EDbError : public Exception {
 public:
  EDbError(int error_code, const std::string& message, const std::string& component = {})
      : Exception(component.empty() ? message : component + ": " + message),
        ErrorCode(error_code),
        Component(component) {}

  int ErrorCode;
  std::string Component;  // name of the failing component; empty when none
};

}  // namespace zel
