// EMyError: the database error of a MySQL session — the MySQL error number, the facade's error text
// as the message, the component whose operation failed, and the line number of a syntax error.
//
// `LineNumber` is, for error 1064, the last run of digits in the message read as an integer (0 when
// there is none or for other codes). `IsFatalError` is true for the codes that mean the connection
// is lost (1053, 2003, 2006, 2013); `IsKeyViolation` for a duplicate key (1062).
#pragma once

#include <string>

#include "datacore/db_error.h"

namespace zel {

class EMyError : public EDbError {
 public:
  EMyError(int error_code, const std::string& message, const std::string& component = {});

  bool IsFatalError() const;
  bool IsKeyViolation() const { return ErrorCode == 1062; }

  int LineNumber = 0;
  // The message without the component prefix.
  std::string RawMessage;
};

// The last run of decimal digits in `text` as an integer (0 when none; saturates on overflow).
int LastNumberInText(const std::string& text);

// Raised by the connection component's error loop to ask for a reconnect; Connect lets it pass
// without closing the session.
class EMyReconnect : public Exception {
 public:
  EMyReconnect() : Exception("Reconnect") {}
};

}  // namespace zel
