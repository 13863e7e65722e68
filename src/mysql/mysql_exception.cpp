/*
 * Builds the exception for a client error code: the code's formatted message, followed by an
 * optional detail on its own line, with the code kept in ErrorCode.
 */
#include "mysql/mysql_exception.h"

#include "mysql/mysql_client_errors.h"

namespace zel {
namespace {

// An empty detail leaves only the formatted message; any other detail follows it after a CRLF.
std::string ComposeMessage(int code, const std::string& detail, const std::vector<std::string>& args) {
  std::string message = FormatMySqlClientError(code, args);
  if (!detail.empty()) message += "\r\n" + detail;
  return message;
}

}  // namespace

EMySqlException::EMySqlException(int code, const std::string& detail,
                                 const std::vector<std::string>& args)
    : Exception(ComposeMessage(code, detail, args)), ErrorCode(code) {}

// Carries no detail and no arguments, so the message is the code's formatted text alone.
void ThrowMalformedPacket() { throw EMySqlException(CR_MALFORMED_PACKET); }

}  // namespace zel
