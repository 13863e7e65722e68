// The journal of stock copies, kept on the store server beside the history table, and the
// server-side lock that keeps copies into one history table apart, whichever machine runs them.
//
// The lock: a named lock of the store server (GET_LOCK) named after the history table's database
// and name, taken before a copy (and before the cleanup of a failed one) and held until the copy
// has ended. The server drops it with the session, so a copy killed with its process frees it.
// While it is held no other copy of this program writes into that table, so the rows a copy wrote
// lie between the table's largest `Controle` read under the lock and the largest one read under
// the lock by the next copy (or, with no later copy, the table's largest now).
//
// The journal: the table `zel_transferencias` in the store connection's database (created when
// missing; the store's own tables are not touched), one row per copy: the table, the date and
// branch its rows carry, the mode (manual or automatic), the machine and operator, its session,
// the largest `Controle` before it, the server's auto-increment step and offset, the number of
// products it is to copy (one row each, so the most rows it can have written), and its
// state: "copiando" while it runs, "concluida" once its last row is in, "desfeita" once a later
// closing removed its rows. The journal is what proves which rows a failed copy wrote: where it
// cannot prove it (no journal row, a row of the range outside the session's auto-increment
// series, more rows in the range than the copy had products) nothing is deleted.
//
// The planned products: before its first row a copy writes, to `zel_transferencia_itens`, the
// product code of each row it is to write, in the order it writes them (as text, in pieces of at
// most 60,000 bytes, a few statements for a whole catalogue). With the journal entry
// they prove, row by row, which rows of the table a copy that failed wrote
// (routines/failed_copy.h); they are removed once the copy is complete or undone. The entry and
// its planned products are written in one transaction (both tables are InnoDB): a copy killed
// while writing them leaves neither. Such an entry starts with `linhas` at 0; the journal's
// earlier form, which had no planned products, left `linhas` NULL until the copy ended. So an
// entry still "copiando" with `linhas` set and no planned products has lost them, and proves
// nothing.
//
// The lock's bound: while the lock is held, the holding session's idle limit (`wait_timeout`) is
// kCopyLockIdleSeconds (2 minutes; the test variable ZEL_COPY_LOCK_IDLE_SECONDS, 1 to 120,
// shortens it), and its network read and write limits as much. A machine that vanishes while it
// holds the lock (power, network, a frozen process) thus loses its session, and the lock with it,
// at most that long after its last statement; the copy never reconnects (a new session would not
// hold the lock), so its process, if it comes back, writes no further row. The limits go back to
// the server's own when the lock is given back.
//
// Every wait is bounded: the lock is asked for in slices of at most 2 s, between which the caller
// keeps its window alive, up to the wait given. Errors: EDbError from the server; zel::Exception
// with an operator's text (Portuguese) for a lock held too long or a copy whose end cannot be
// proven.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class TMyConnection;

// Who asked for the closing: an operator (the window, `zelcheck closing`) or a scheduled run.
enum class ClosingMode { Manual, Automatic };
// "manual" or "automatico", as the journal stores it.
std::string_view ClosingModeText(ClosingMode mode);

// How a closing is asked for, by the window, `zelcheck closing` or a scheduled run.
struct ClosingOptions {
  ClosingMode Mode = ClosingMode::Manual;
  // How long to wait for another machine's copy into the same history table.
  int CopyLockWaitSeconds = 300;
};

inline constexpr std::string_view kCopyJournalTable = "zel_transferencias";
inline constexpr std::string_view kPlannedProductsTable = "zel_transferencia_itens";
inline constexpr int kCopyLockIdleSeconds = 120;

// The journal's CREATE TABLE IF NOT EXISTS statement.
std::string CopyJournalCreateStatement();
// The planned products' CREATE TABLE IF NOT EXISTS statement.
std::string PlannedProductsCreateStatement();
// kCopyLockIdleSeconds, or the test variable's shorter value.
int CopyLockIdleSeconds();

// The history table as the journal and the lock know it: lower-case "database.table", the
// database being the store connection's when `table` names none.
std::string HistoryTableKey(const TMyConnection& store, std::string_view table);
// The server lock's name for that table (at most 64 characters, as the server allows).
std::string CopyLockName(std::string_view table_key);

// Takes the lock on `store`, waiting at most `wait_seconds`, calling `between` after each slice
// of the wait. When another session keeps it, raises zel::Exception naming the machine and
// operator of the copy holding it (from the journal) or its session.
void TakeCopyLock(TMyConnection& store, std::string_view table_key, int wait_seconds,
                  const std::function<void()>& between);
// Gives the lock back; never raises (a session already gone holds nothing).
void ReleaseCopyLock(TMyConnection& store, std::string_view table_key) noexcept;

struct CopyJournalEntry {
  std::int64_t Id = 0;
  std::string TableKey;  // HistoryTableKey
  std::string Date;      // "YYYY-MM-DD", the date every row of the copy carries
  std::int64_t Branch = 0;
  ClosingMode Mode = ClosingMode::Manual;
  std::string Machine, Operator;  // Windows-1252
  std::int64_t Session = 0;       // CONNECTION_ID() of the copying session
  std::int64_t ControleBefore = 0;
  std::int64_t Increment = 1, Offset = 1;  // @@auto_increment_increment and _offset
  std::int64_t PlannedRows = 0;            // the products to copy: the most rows it can write
  std::string State;                       // "copiando", "concluida", "desfeita"
  // Written in one transaction with its planned products (`linhas` not NULL): false only for an
  // entry of the journal's earlier form still "copiando".
  bool WrittenWithPlannedProducts = false;
};

// Under the lock, before the copy's first row: reads the table's largest Controle, the session
// and its auto-increment settings, and adds the copy's journal row ("copiando") and its planned
// product codes `planned` (in the order the rows will be written), both in one transaction, rolled
// back when either fails. `entry` gives the table key, date, branch, mode, machine and operator;
// the rest is filled in.
CopyJournalEntry OpenCopyJournalEntry(TMyConnection& store, std::string_view table,
                                      CopyJournalEntry entry, const std::vector<double>& planned);
// After the copy's last row: marks the entry "concluida" with its row count. Raises
// zel::Exception when the session is no longer the one that opened the entry (the connection
// was lost and made again: the lock did not cover the whole copy).
void CompleteCopyJournalEntry(TMyConnection& store, const CopyJournalEntry& entry,
                              std::int64_t rows);
// The journal row `id`; nothing when the journal or the row is not there.
std::optional<CopyJournalEntry> ReadCopyJournalEntry(TMyConnection& store, std::int64_t id);
// The entries of `table_key` still "copiando", oldest first (with `date`, "YYYY-MM-DD", only
// those of that date, and those "concluida" too); empty when there is no journal.
std::vector<CopyJournalEntry> ReadUnfinishedCopies(TMyConnection& store,
                                                   std::string_view table_key);
std::vector<CopyJournalEntry> ReadCopiesOfDay(TMyConnection& store, std::string_view table_key,
                                              std::string_view date);
// Sets the entry's state ("concluida" or "desfeita") and row count, and forgets its planned
// products.
void CloseCopyJournalEntry(TMyConnection& store, std::int64_t id, std::string_view state,
                           std::int64_t rows);

// The copy's planned product codes in order; empty for a copy that has none (the journal's
// earlier form) or when the table is not there.
std::vector<double> ReadPlannedProducts(TMyConnection& store, std::int64_t id);

}  // namespace zel
