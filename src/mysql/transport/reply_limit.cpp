/*
 * Turns the fixed waits of the reply and handshake limits into the waits in force. Each one passes
 * through the same shortening, which takes the smaller of the wait and a test bound read once from
 * the environment.
 */
#include "mysql/transport/reply_limit.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/number_text.h"

namespace zel {
namespace {

// The test variable's value, or 0 when it is not set to 1..30.
int TestBound() {
  // A function-local static, so the lambda runs once per process and later changes to the variable
  // are not seen; text that does not parse, or a value outside 1..30, gives 0.
  static const int bound = [] {
    const char* text = std::getenv("ZEL_MYSQL_REPLY_LIMIT_SECONDS");
    std::int64_t value = 0;
    if (text != nullptr && TryTextToInt64(text, value) && value >= 1 &&
        value <= kMySqlReplyOverdueSeconds)
      return static_cast<int>(value);
    return 0;
  }();
  return bound;
}

// With a bound of 3, Shortened(30) and Shortened(5) both give 3; with no bound, the seconds pass
// through unchanged.
int Shortened(int seconds) { return TestBound() > 0 ? std::min(seconds, TestBound()) : seconds; }

}  // namespace

int MySqlReplyOverdueSeconds() { return Shortened(kMySqlReplyOverdueSeconds); }

int MySqlAliveGreetingSeconds() { return Shortened(kMySqlAliveGreetingSeconds); }

int BoundedHandshakeWait(int requested_seconds) {
  // A request of 0 or 40 falls back to 25, which is then shortened like the other waits.
  const bool within = requested_seconds >= 1 && requested_seconds <= kMySqlHandshakeLimitSeconds;
  return Shortened(within ? requested_seconds : kMySqlHandshakeLimitSeconds);
}

}  // namespace zel
