// How long a session waits for its server.
//
// Connect and handshake: the name lookup, the TCP connect and each reply of the login wait at most
// the connection timeout, and never more than 25 seconds (also when none is set): a server that
// cannot be reached is reported within that, whatever the timeout says.
//
// A reply (and a write the server must drain): as long as the command's timeout says (0: no
// limit), and only as long as the server shows it is alive. A busy server is not a frozen one:
// while a reply is overdue (no byte for the overdue interval, 30 seconds) the session asks the
// server, once per interval, in a way a frozen server cannot answer: a second connection must
// receive the server's greeting within 5 seconds. A server that answers is busy and the wait goes
// on (a 100-second statement gets its answer); one that does not is taken for frozen and the
// command ends with the lost-connection error (2013), 35 seconds after the last byte at most, so
// that the statement, the one silent reconnect attempt after it and the error fit in two minutes.
//
// Tests shorten the overdue interval, the greeting wait and the handshake wait with the environment
// variable ZEL_MYSQL_REPLY_LIMIT_SECONDS (1 to 30; any other value is ignored), read once per
// process.
#pragma once

namespace zel {

inline constexpr int kMySqlReplyOverdueSeconds = 30;
inline constexpr int kMySqlAliveGreetingSeconds = 5;
inline constexpr int kMySqlHandshakeLimitSeconds = 25;

// The overdue interval in force (see above).
int MySqlReplyOverdueSeconds();
// The wait for the second connection's greeting.
int MySqlAliveGreetingSeconds();

// The wait for a reply for a requested timeout in seconds: the request when it is 1 or more, else 0
// (no limit: only the liveness check ends the wait).
inline int BoundedReplyWait(int requested_seconds) {
  return requested_seconds >= 1 ? requested_seconds : 0;
}
// The wait of the connect and of the handshake's replies: the request when it is 1 to 25, else 25
// seconds (shortened by the test variable).
int BoundedHandshakeWait(int requested_seconds);

}  // namespace zel
