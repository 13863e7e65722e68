#include "dataaccess/connection_check.h"

#include <exception>

#include "dataaccess/custom_connection.h"
#include "mysql/session/connection.h"

namespace zel {

bool ReopenIfGone(TCustomDbConnection& connection) {
  TMySQLConnection* session = connection.Session();
  if (!connection.Connected() || session == nullptr || session->CheckIsValid()) return false;
  try {
    session->Disconnect();
  } catch (const std::exception&) {
    // The old socket is dead already; closing it can only fail.
  }
  session->Connect();
  if (connection.AfterConnect) connection.AfterConnect(connection);
  return true;
}

}  // namespace zel
