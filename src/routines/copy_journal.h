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
// the largest `Controle` before it and the server's auto-increment step and offset, and its
// state: "copiando" while it runs, "concluida" once its last row is in, "desfeita" once a later
// closing removed its rows. The journal is what proves which rows a failed copy wrote: where it
// cannot prove it (no journal row, a row of the range outside the session's auto-increment
// series) nothing is deleted.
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

// The journal's CREATE TABLE IF NOT EXISTS statement.
std::string CopyJournalCreateStatement();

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
  std::string State;                       // "copiando", "concluida", "desfeita"
};

// Under the lock, before the copy's first row: reads the table's largest Controle, the session
// and its auto-increment settings, and adds the copy's journal row ("copiando"). `entry` gives
// the table key, date, branch, mode, machine and operator; the rest is filled in.
CopyJournalEntry OpenCopyJournalEntry(TMyConnection& store, std::string_view table,
                                      CopyJournalEntry entry);
// After the copy's last row: marks the entry "concluida" with its row count. Raises
// zel::Exception when the session is no longer the one that opened the entry (the connection
// was lost and made again: the lock did not cover the whole copy).
void CompleteCopyJournalEntry(TMyConnection& store, const CopyJournalEntry& entry,
                              std::int64_t rows);
// The journal row `id`; nothing when the journal or the row is not there.
std::optional<CopyJournalEntry> ReadCopyJournalEntry(TMyConnection& store, std::int64_t id);

}  // namespace zel
