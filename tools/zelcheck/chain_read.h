// Reading one store of the chain: one session to the store's server (or local socket) through the
// program's connection component, and read-only statements whose grouping runs on the server, so
// only sums, counts and the first kChainListLimit products of each list cross the network:
//   1. the days: per day with rows on or before the reference day (the last max(kChainDayRows,
//      days) such days, whatever their dates), products, rows with a product code, value at cost
//      and at sale, the latest time and the first `Controle`; joined to the journal of copies
//      (routines/copy_journal.h) of those very days: whether a copy completed and the mode of the
//      latest that did. A server without the journal answers "table doesn't exist" and the days
//      are read again without it; every day with rows then counts as complete;
//   2. only on a day closed twice (more coded rows than products): its value counted once per
//      product, as zelcheck history counts it (tools/zelcheck/history_days.h);
//   3. only on a day whose journal holds a copy left "copiando" and none "concluida": the copy's
//      rows proven (routines/failed_copy.h), as the closing and zelcheck history prove them; a
//      copy proven whole completes the day;
//   4. on the last complete closing, the products at or below zero quantity, and over the last
//      `days` complete closings the products whose quantity did not change (present in each of
//      them, at least two closings), in one grouping of those closings' rows, each list's first
//      products joined into one value by the server. Not sent when the store has no closing; a
//      server whose joined values would be too short for them (group_concat_max_len, read with
//      the days) is first given room for this session.
// The last complete closing is the store's last closing. With FILIAL only that branch's rows (and
// journal entries) count; without it, every branch's together.
//
// Bounds: the connect (name lookup included) waits as long as the program's store connection may
// (mysql/transport/reply_limit.h), each statement of its own at most kChainStatementSeconds (the
// proof's, the routines' own, are not), and a frozen server is found out by the session's liveness
// check. Never raises: a failure gives an
// unreachable report with the Portuguese cause line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chain_report.h"
#include "chain_stores.h"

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
// the journal names it) is not empty, the journal's entries of each of those days. The products:
// out of stock on the `last` closing, and not moving over `closings` (ISO days, newest first,
// `last` among them; the not-moving test needs two). `first_row` is the least `Controle` of those
// closings' rows: the rows are looked for from there on, along the table's key.
std::string ChainDaysStatement(const ChainStore& store, zel::TDateTime reference, int days,
                               const std::string& journal_key, bool no_backslash_escapes);
std::string ChainProductsStatement(const ChainStore& store, const std::string& last,
                                   const std::vector<std::string>& closings,
                                   std::int64_t first_row);

// Reads the store (one session, closed before returning).
ChainStoreReport ReadChainStore(const ChainStore& store, const ChainReadSettings& settings);

}  // namespace zelcheck
