// The check before use: a connection that counts as open may hold a session whose server has gone
// (restarted, or closed the session after its idle timeout). ReopenIfGone pings such a session
// (mysql_ping, twice) and, when that fails, reconnects the same session in place, as the silent
// reconnect after a lost connection does: datasets whose rows are all fetched stay open with their
// rows, and AfterConnect fires.
//
// A closed connection is left alone. When the reconnect fails the connect error propagates and the
// connection counts as closed; its datasets keep what they fetched, and the next connect opens the
// same session again. A server that does not answer the ping costs at most the time a frozen
// server takes to be found out (mysql/transport/reply_limit.h).
#pragma once

namespace zel {

class TCustomDbConnection;

// True when the connection was reconnected.
bool ReopenIfGone(TCustomDbConnection& connection);

}  // namespace zel
