/*
 * Builds the wire layer's error messages and raises its two shared errors: a malformed packet, and
 * a server error reply marked as ending that reply.
 */
#include "mysql/wire/exception.h"

#include "mysql/wire/client_errors.h"

namespace zel {
namespace {

std::string ComposeMessage(int code, const std::string& detail,
                           const std::vector<std::string>& args) {
  std::string message = FormatMySqlClientError(code, args);
  if (!detail.empty()) message += "\r\n" + detail;
  return message;
}

}  // namespace

EMySqlException::EMySqlException(int code, const std::string& detail,
                                 const std::vector<std::string>& args)
    : Exception(ComposeMessage(code, detail, args)), ErrorCode(code) {}

void ThrowMalformedPacket() { throw EMySqlException(CR_MALFORMED_PACKET); }

void ThrowServerError(int code, const std::string& message) {
  // A code of 0 becomes 2000, and a code-0 packet with no text gets a fixed detail, so the message
  // always says more than the table text.
  EMySqlException e(
      code != 0 ? code : CR_UNKNOWN_ERROR,
      message.empty() && code == 0 ? "the server sent an error without a code or text" : message);
  e.ReplyComplete = true;
  throw e;
}

}  // namespace zel
