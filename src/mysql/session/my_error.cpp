/*
 * Builds the session error, taking error 1064's line number from its message, and sorts error
 * codes into broken links and the wider lost connections that IsFatalError tests.
 */
#include "mysql/session/my_error.h"

namespace zel {

int LastNumberInText(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] < '0' || text[end - 1] > '9')) --end;
  if (end == 0) return 0;
  size_t start = end;
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  long long value = 0;
  for (size_t i = start; i < end; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 2147483647) return 2147483647;
  }
  return static_cast<int>(value);
}

EMyError::EMyError(int error_code, const std::string& message, const std::string& component)
    : EDbError(error_code, message, component), RawMessage(message) {
  if (error_code == 1064) LineNumber = LastNumberInText(message);
}

bool IsBrokenLinkError(int code) { return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST; }

bool IsLostConnectionError(int code) {
  return IsBrokenLinkError(code) || code == CR_CONN_HOST_ERROR || code == kServerShutdownError;
}

bool EMyError::IsFatalError() const { return IsLostConnectionError(ErrorCode); }

}  // namespace zel
