// The record of a stock copy in progress, so that a failed copy is undone before the next one
// writes: exactly one copy of the day's stock reaches the history table, whether the next attempt
// is the same window's next press, the next start of the program or `zelcheck closing`.
//
// Before its first row, a copy writes the record (one "key=value" line each, Windows-1252, written
// to a temporary file and renamed over the record, so a reader sees all of it or nothing): the
// history table, the date and branch the rows carry, the largest `Controle` of the table before the
// copy, the server's connection id of the copying session and when that server started, and which
// server and database hold the table. The completed copy removes it. A later attempt that finds it
// ends the old session if that server still runs it (KILL, then waits until the session is gone, so
// that a frozen server thawed later cannot commit a row after the cleanup), deletes the table's
// rows of that date and branch above the recorded `Controle`, and removes the record. A record that
// cannot be read or names another server stops the attempt; completed copies are never touched.
//
// Errors are zel::Exception with an operator's text (Portuguese), or EDbError from the server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zel {

class TMyConnection;

inline constexpr std::string_view kClosingRecordFileName = "zel-closing-pending.txt";
// How long the cleanup waits for an ended session to leave the server before it gives up.
inline constexpr int kEndedSessionWaitSeconds = 30;

struct ClosingRecord {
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
// Removes the record; raises zel::Exception when it stays.
void RemoveClosingRecord(const std::string& path);

// The record for a copy about to start on `store` (open): reads the table's largest Controle, the
// session's connection id and the server's start.
ClosingRecord BeginClosingRecord(TMyConnection& store, const std::string& table,
                                 const std::string& date, std::int64_t branch);

// Undoes the failed copy the record describes on `store` (open, the same server and database, else
// zel::Exception): ends its session when still there, deletes its rows and returns how many.
std::int64_t UndoFailedCopy(TMyConnection& store, const ClosingRecord& record);

}  // namespace zel
