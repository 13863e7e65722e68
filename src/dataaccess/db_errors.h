// The failover vocabulary of the connection component: why a lost connection was noticed
// (`TConnLostCause`), what the connection-lost handler asks for (`TRetryMode`), and `EFailOver`,
// the signal that the session has been reconnected and the interrupted operation is to run again.
//
// The database errors themselves are EDbError (datacore/db_error.h: code, component name, the
// failing component object, IsFatalError/IsKeyViolation) and its MySQL form EMyError
// (mysql/session/my_error.h: LineNumber; fatal for 1053, 2003, 2006, 2013; key violation for 1062).
#pragma once

#include <string>

#include "datacore/db_error.h"
#include "mysql/session/my_error.h"

namespace zel {

enum TRetryMode : int { rmRaise = 0, rmReconnect = 1, rmReconnectExecute = 2 };

enum TConnLostCause : int {
  clUnknown = 0,
  clExecute = 1,
  clOpen = 2,
  clRefresh = 3,
  clApply = 4,
  clServiceQuery = 5,
  clTransStart = 6,
  clConnectionApply = 7,
  clConnect = 8,
};

// Raised by the error loop after a successful reconnect when the operation is to run again. It
// passes through the session's Connect untouched (it is a reconnect signal there too).
class EFailOver : public EMyReconnect {
 public:
  explicit EFailOver(TConnLostCause cause) : ConnLostCause(cause) {}
  TConnLostCause ConnLostCause;
};

// A database error raised for `component`: its text reads the component's name, ": " and
// `message`, and it carries the component itself.
[[noreturn]] void RaiseComponentError(TComponent& component, const std::string& message,
                                      int error_code = 0);

// Fixed texts of the connection component.
inline constexpr const char* kOpenConnectionText =
    "Cannot perform this operation on an open connection";
inline constexpr const char* kConnectionNotDefinedText = "Connection is not defined";
inline constexpr const char* kTransactionNotAssignedText = "Transaction not assigned";

}  // namespace zel
