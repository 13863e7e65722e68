#include "mysql/transport/reply_limit.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/number_text.h"

namespace zel {

int MySqlReplyLimitSeconds() {
  static const int limit = [] {
    const char* text = std::getenv("ZEL_MYSQL_REPLY_LIMIT_SECONDS");
    std::int64_t value = 0;
    if (text != nullptr && TryTextToInt64(text, value) && value >= 1 &&
        value <= kMySqlReplyLimitSeconds)
      return static_cast<int>(value);
    return kMySqlReplyLimitSeconds;
  }();
  return limit;
}

int BoundedReplyWait(int requested_seconds) {
  const int limit = MySqlReplyLimitSeconds();
  return requested_seconds >= 1 && requested_seconds <= limit ? requested_seconds : limit;
}

int BoundedHandshakeWait(int requested_seconds) {
  const int limit = std::min(MySqlReplyLimitSeconds(), kMySqlHandshakeLimitSeconds);
  return requested_seconds >= 1 && requested_seconds <= limit ? requested_seconds : limit;
}

}  // namespace zel
