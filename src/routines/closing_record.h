// The record of a stock copy in progress, so that a failed copy is undone before the next one
// writes: exactly one copy of the day's stock reaches the history table, whether the next attempt
// is the same window's next press, the next start of the program or `zelcheck closing`, by any
// operator of the machine (the record lives in the machine's state folder).
//
// Before its first row, a copy opens its journal entry on the store server
// (routines/copy_journal.h) and writes the record (one "key=value" line each, Windows-1252,
// written to a temporary file, synced and renamed over the record, the folder synced, so a reader
// sees all of it or nothing and a power cut cannot lose it): the journal entry, the history table,
// the date and branch the rows carry, the largest `Controle` of the table before the copy, the
// server's connection id of the copying session and when that server started, and which server
// and database hold the table. Once the journal says the copy completed, the record is removed
// and the removal synced.
//
// A later attempt that finds the record ends the old session if that server still runs it (KILL,
// then waits until the session is gone, so that a frozen server thawed later cannot commit a row
// after the cleanup) and then, holding the table's copy lock, asks the journal: a copy that
// completed is left alone (only the record goes); for a copy that did not, the rows proven its
// are deleted (routines/failed_copy.h). Where the journal cannot prove which rows are the failed
// copy's (no entry), nothing is deleted: the record stays and the error tells the operator what
// is left and what to do. A record that cannot be read or names another server stops the attempt
// too.
//
// Errors are zel::Exception with an operator's text (Portuguese), or EDbError from the server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "routines/failed_copy.h"

namespace zel {

class TMyConnection;

inline constexpr std::string_view kClosingRecordFileName = "zel-closing-pending.txt";
// How long the cleanup waits for an ended session to leave the server before it gives up.
inline constexpr int kEndedSessionWaitSeconds = 30;

struct CopyJournalEntry;

struct ClosingRecord {
  std::int64_t JournalId = 0;      // the copy's journal entry (0: a record without one)
  std::string Table;               // the history table as the statements name it
  std::string Date;                // "YYYY-MM-DD", the date the rows carry
  std::int64_t Branch = 0;         // codigofilial the rows carry
  std::int64_t LastControle = 0;   // largest Controle before the copy (0: the table was empty)
  std::int64_t Session = 0;        // CONNECTION_ID() of the copying session
  std::int64_t ServerStarted = 0;  // the server's start, Unix seconds (now - Uptime)
  std::string Server;              // where the table is: server, port, database
  int Port = 0;
  std::string Database;
};

// The record's file in `directory` (where the run log goes, routines/run_log.h).
std::string ClosingRecordPath(const std::string& directory);

// Writes the record atomically (see above); raises zel::Exception naming the file when it cannot.
void WriteClosingRecord(const std::string& path, const ClosingRecord& record);
// The record in `path`, nothing when there is none; raises zel::Exception for one that cannot be
// read or is malformed (more than 64 KiB, a key missing, a value out of form).
std::optional<ClosingRecord> ReadClosingRecord(const std::string& path);
// Removes the record and syncs its folder; raises zel::Exception when it stays.
void RemoveClosingRecord(const std::string& path);

// The record of the copy `entry` (just opened) into `table` on `store`.
ClosingRecord RecordOfCopy(TMyConnection& store, const std::string& table,
                           const CopyJournalEntry& entry);

// Ends the recorded session when the same server (not restarted since) still runs it, and waits
// until it is gone; at most kEndedSessionWaitSeconds, then zel::Exception.
void EndAbandonedSession(TMyConnection& store, const ClosingRecord& record);

// Undoes the failed copy the record describes on `store` (open, the same server and database,
// the table's copy lock held, the table made sound): routines/failed_copy.h. Raises
// zel::Exception, deleting nothing, when the record names no journal entry, or one whose rows
// cannot be told (routines/failed_copy.h).
FailedCopyCleanup UndoFailedCopy(TMyConnection& store, const ClosingRecord& record,
                                 const std::string& record_path);

}  // namespace zel
