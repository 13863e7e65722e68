// EMyError: the database error of a MySQL session — the MySQL error number, the facade's error text
// as the message, the component whose operation failed, and the line number of a syntax error.
//
// `LineNumber` is, for error 1064, the last run of digits in the message read as an integer (0 when
// there is none or for other codes). `IsFatalError` is true for a lost connection
// (IsLostConnectionError); `IsKeyViolation` for a duplicate key (1062).
#pragma once

#include <string>

#include "datacore/db_error.h"
#include "mysql/wire/exception.h"  // the client error codes

namespace zel {

// The server's answer while it shuts down, before it closes the connection.
inline constexpr int kServerShutdownError = 1053;

// A lost connection, in two degrees:
// - the link is broken (2006 server gone, 2013 lost during a call): nothing more can be sent on the
//   session, not even a reset or a ping (the pool discards such a session as it is);
bool IsBrokenLinkError(int code);
// - the connection is lost: a broken link, a server that could not be reached (2003), or one that
//   is shutting down (1053). The session cannot go on; what it was doing is worth a reconnect
//   (failover) rather than an error shown as a fault of the statement.
bool IsLostConnectionError(int code);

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
