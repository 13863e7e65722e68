// The longest a session waits for one reply (or for one write to drain) from a server: a server
// that stops answering ends the statement with the lost-connection error (2013) within this bound,
// whatever timeout the caller asked for (0, "no limit", and the one-year timeout included).
//
// The bound is 90 seconds for a reply, and 25 seconds for the replies of the handshake (whatever
// the connection timeout says), so that a statement to a frozen server, the one silent reconnect
// attempt after it and the error all fit in two minutes. Tests shorten both with the environment
// variable ZEL_MYSQL_REPLY_LIMIT_SECONDS (1 to 90; any other value is ignored), read once per
// process.
#pragma once

namespace zel {

inline constexpr int kMySqlReplyLimitSeconds = 90;
inline constexpr int kMySqlHandshakeLimitSeconds = 25;

// The bound in force (see above).
int MySqlReplyLimitSeconds();

// The wait to use for a requested timeout in seconds: the request when it is between 1 and the
// bound, else the bound.
int BoundedReplyWait(int requested_seconds);
// The same for the handshake's replies (the connection timeout).
int BoundedHandshakeWait(int requested_seconds);

}  // namespace zel
