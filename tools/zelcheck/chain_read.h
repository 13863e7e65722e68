// Reading one store of the chain: one session of the program's own protocol code to the store's
// server (or local socket), and two read-only statements whose grouping runs on the server, so
// only sums, counts and the first kChainListLimit products of each list cross the network:
//   1. the days: per day with rows on or before the reference day, products, value at cost and at
//      sale and the latest time; with it the journal of copies (routines/copy_journal.h): per day,
//      whether a copy completed and in which mode. A server without the journal answers "table
//      doesn't exist" and the days are read again without it; every day with rows then counts as
//      complete. The last complete closing is the store's last closing;
//   2. on that closing, the products at or below zero quantity, and over the last `days` complete
//      closings the products whose quantity did not change (present in each of them, at least two
//      closings). Not sent when the store has no closing.
// With FILIAL only that branch's rows count; without it, every branch's together.
//
// Bounds: the connect (name lookup included) waits as long as the program's store connection may
// (mysql/transport/reply_limit.h), each statement at most kChainStatementSeconds, and a frozen
// server is found out by the session's liveness check. Never raises: a failure gives an
// unreachable report with the Portuguese cause line.
#pragma once

#include <string>
#include <vector>

#include "chain_report.h"
#include "chain_stores.h"

namespace zel {
class TMySQLAPI;
}

namespace zelcheck {

inline constexpr int kChainDayRows = 60;
inline constexpr int kChainStatementSeconds = 120;

// Where the default login comes from: the program's store login.
struct ChainLogin {
  std::string User, Password;
  std::string UserSource;  // "<file> [LOJA] USUARIO" or "built-in"
};

struct ChainReadSettings {
  zel::TDateTime Reference = 0;
  int Days = 30;
  ChainLogin DefaultLogin;
  std::string StoresPath;  // for the cause line of a login from the stores file
};

// The statements, for a store and the reference day. The days: per day with rows on or before the
// reference day (the last max(kChainDayRows, days)), and, when `journal_key` (the history table as
// the journal names it) is not empty, the journal's copies per day, state and mode. The products:
// out of stock on the `last` closing, and not moving over `closings` (ISO days; the part is left
// out with fewer than two).
std::string ChainDaysStatement(const ChainStore& store, zel::TDateTime reference, int days,
                               const std::string& journal_key, bool no_backslash_escapes);
std::string ChainProductsStatement(const ChainStore& store, const std::string& last,
                                   const std::vector<std::string>& closings);

// Reads the store through `api` (one session, closed before returning).
ChainStoreReport ReadChainStore(zel::TMySQLAPI& api, const ChainStore& store,
                                const ChainReadSettings& settings);

}  // namespace zelcheck
