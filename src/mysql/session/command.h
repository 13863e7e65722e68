// TMySQLCommand: runs one statement text on a TMySQLConnection.
//
// The text carries "?" where parameter values go. With recorded marker positions (property 1028
// starts a recording, 1027 adds one position per parameter in text order) only those "?" are
// replaced; without them every "?" of the text is a marker. Each value is rendered as an SQL
// literal for the session's current literal options, so the server receives one COM_QUERY.
//
// Execute reads the rows affected (found rows for an UPDATE), and walks the results of a
// multi-statement text: without a result requested every result is discarded and the rows affected
// of the first statement stay; with a result requested the first result that has rows stays open
// (the record set reads it through `Result()`).
//
// Break may be called from another thread while Execute runs: it opens a second session with the
// same settings and sends "KILL <thread id>", which ends the statement together with the command's
// session (the connection's error handling reconnects it or closes the connection). The
// interrupted Execute ends with the silent abort (EAbort).
// Failing facade calls raise EMyError through the connection.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include "datacore/db_params.h"
#include "datacore/variant.h"
#include "mysql/facade/api.h"

namespace zel {

class TMySQLConnection;

// Cursor states of a command.
enum TMyCursorState : int {
  csInactive = 0,
  csPrepared = 3,
  csExecuting = 6,
  csExecuted = 7,
  csFetching = 8,
  csFetchingAll = 9,
  csFetched = 10,
};

// Property codes of a command.
enum TMyCommandProp : int {
  prRowsAffected = 13,
  prCanReadParams = 43,
  prIsStoredProc = 45,
  prCommandTimeout = 1016,
  prOpenNext = 1017,
  prParamPosition = 1027,
  prParamPositionsBegin = 1028,
};

class TMySQLCommand {
 public:
  explicit TMySQLCommand(TMySQLConnection& connection);
  ~TMySQLCommand();
  TMySQLCommand(const TMySQLCommand&) = delete;
  TMySQLCommand& operator=(const TMySQLCommand&) = delete;

  TMySQLConnection& Connection() const { return *connection_; }
  // Changes the session the command runs on (the record set swaps in an additional connection).
  void SetConnection(TMySQLConnection& connection) { connection_ = &connection; }

  // The statement text with "?" markers; forgets recorded positions.
  void SetSQL(std::string sql);
  const std::string& SQL() const { return sql_; }

  std::vector<TParamDesc> Params;
  std::string Component;   // names the owner in error messages
  int CommandTimeout = 0;  // seconds; 0 = no limit
  bool StoredProcCall = false;
  bool OpenNext = false;  // the next Execute continues with the next result of the last text
  std::function<void(const std::string& final_text)> BeforeExecute;
  std::function<void(bool succeeded)> AfterExecute;

  bool SetProp(int code, const TVariant& value);
  bool GetProp(int code, TVariant& value) const;
  // The markers' recorded positions in one call: the same as prParamPositionsBegin followed by
  // prParamPosition for each entry.
  void SetParamPositions(const std::vector<size_t>& positions);

  // The text the server receives: the parameter values as literals in place of the markers.
  std::string FinalText() const;

  // Runs the text. With `result_requested` the first result with rows stays open.
  void Execute(bool result_requested = false) { Run(nullptr, result_requested); }
  // Runs `final_text` as it stands, its values already in place (the SQL text and the parameters
  // are not used), otherwise as Execute does.
  void ExecuteText(std::string_view final_text, bool result_requested = false) {
    Run(&final_text, result_requested);
  }
  // -1 until known.
  int64_t RowsAffected() const { return rows_affected_; }
  int64_t PreviousRowsAffected() const { return previous_rows_affected_; }

  int CursorState() const { return cursor_state_; }
  void SetCursorState(int state) { cursor_state_ = state; }
  PMYSQL_RES Result() const { return result_; }
  // Frees the open result and discards every further result of the text; cursor inactive.
  void CloseResult();
  // Drops the result handle without touching the session (after the session was cut off and the
  // result freed by the caller).
  void ForgetResult() {
    result_ = nullptr;
    cursor_state_ = csInactive;
  }

  // Interrupts a running Execute (see the top comment); does nothing when none runs.
  void Break();
  bool Executing() const;
  // True from a Break during the last Execute until the next Execute.
  bool WasBroken() const;

 private:
  // The positions of the markers the values replace, into `positions`.
  void MarkerPositions(std::vector<size_t>& positions) const;
  void WriteFinalText(std::string& text) const;
  // Execute and ExecuteText (`final_text` nullptr: the text written from SQL and Params).
  void Run(const std::string_view* final_text, bool result_requested);
  void DiscardMoreResults();

  TMySQLConnection* connection_;
  std::string sql_;
  std::vector<size_t> recorded_positions_;
  // Kept between runs so that a statement run again and again is written without allocating.
  mutable std::vector<size_t> positions_;
  std::string final_text_;
  bool recording_positions_ = false;
  int64_t rows_affected_ = -1;
  int64_t previous_rows_affected_ = -1;
  int cursor_state_ = csInactive;
  PMYSQL_RES result_ = nullptr;
  // A run is idle, running, or being broken. Break turns running into breaking and holds
  // break_mutex_ until its KILL has been sent; a run that ends while it is being broken waits for
  // that mutex, so the command (its connection and thread id) outlives every Break that found it
  // running. A run that is not broken takes no lock.
  enum RunState : int { kIdle, kRunning, kBreaking };
  // Ends a run; returns whether a Break came during it.
  bool EndRun();
  std::atomic<int> run_state_{kIdle};
  std::atomic<bool> wait_for_break_{false};
  std::mutex break_mutex_;
  unsigned long thread_id_ = 0;  // of the session running the statement; set before kRunning
};

}  // namespace zel
