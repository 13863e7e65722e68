// Statement execution on one session: final text, rows affected, results, break.
#include "mysql/session/command.h"

#include <algorithm>

#include "datacore/sql_literals.h"
#include "mysql/session/connection.h"
#include "platform/ansi_text.h"
#include "platform/exceptions.h"

namespace zel {

TMySQLCommand::TMySQLCommand(TMySQLConnection& connection) : connection_(&connection) {}

// CloseResult can raise through the connection's error handling, and a destructor must not throw,
// so every exception is caught here.
TMySQLCommand::~TMySQLCommand() {
  try {
    CloseResult();
  } catch (...) {
    // A session that fails while its results are discarded is of no further use anyway.
  }
}

void TMySQLCommand::SetSQL(std::string sql) {
  sql_ = std::move(sql);
  // Positions recorded for an older text would point at the wrong characters, so a new text goes
  // back to treating every "?" as a marker.
  recorded_positions_.clear();
  recording_positions_ = false;
}

void TMySQLCommand::SetParamPositions(const std::vector<size_t>& positions) {
  recorded_positions_.assign(positions.begin(), positions.end());
  recording_positions_ = true;
}

bool TMySQLCommand::SetProp(int code, const TVariant& value) {
  switch (code) {
    case prIsStoredProc: StoredProcCall = value.AsBoolean(); return true;
    case prCommandTimeout: CommandTimeout = static_cast<int>(value.AsInt64()); return true;
    case prOpenNext: OpenNext = value.AsBoolean(); return true;
    // Starts an empty recording. Each following prParamPosition appends one position, and
    // MarkerPositions later sorts them.
    case prParamPositionsBegin:
      recorded_positions_.clear();
      recording_positions_ = true;
      return true;
    case prParamPosition:
      recorded_positions_.push_back(static_cast<size_t>(value.AsInt64()));
      return true;
    default: return false;
  }
}

bool TMySQLCommand::GetProp(int code, TVariant& value) const {
  switch (code) {
    case prRowsAffected:
      // The property reader gets 0 for the unknown count (-1), while RowsAffected() still returns
      // -1.
      value = TVariant(rows_affected_ < 0 ? int64_t{0} : rows_affected_);
      return true;
    case prCanReadParams: value = TVariant(false); return true;
    case prIsStoredProc: value = TVariant(StoredProcCall); return true;
    case prCommandTimeout: value = TVariant(static_cast<int64_t>(CommandTimeout)); return true;
    default: return false;
  }
}

// Where the values go: the recorded positions, or else every "?" of the text. Positions outside
// the text or not on a "?" are dropped rather than cutting the text at a wrong place.
void TMySQLCommand::MarkerPositions(std::vector<size_t>& positions) const {
  positions.clear();
  if (recording_positions_) {
    for (size_t p : recorded_positions_)
      if (p < sql_.size() && sql_[p] == '?') positions.push_back(p);
    // The positions are sorted so the values fill the markers from left to right. For example,
    // recorded positions 12 and 5 become 5, 12.
    if (!std::is_sorted(positions.begin(), positions.end()))
      std::sort(positions.begin(), positions.end());
    return;
  }
  // Without a recording, "a=? and b=?" gives positions 2 and 10.
  for (size_t p = sql_.find('?'); p != std::string::npos; p = sql_.find('?', p + 1))
    positions.push_back(p);
}

std::string TMySQLCommand::FinalText() const {
  std::string text;
  WriteFinalText(text);
  return text;
}

void TMySQLCommand::WriteFinalText(std::string& text) const {
  const TLiteralOptions options = connection_->LiteralOptions();
  // With no "?" in the text the values have nowhere to go, and the text is sent unchanged.
  const bool no_marker = sql_.find('?') == std::string::npos;
  const auto is_result = [](const TParamDesc& p) { return p.ParamType == TParamType::ptResult; };
  // Result parameters carry no value into the text. A filtered copy of Params is built only when
  // at least one of them is present.
  if (std::none_of(Params.begin(), Params.end(),
                   is_result)) {  // the usual case: no copy of the values
    if (Params.empty() || no_marker) return AssembleStatementInto(text, sql_, {}, {}, options);
    // positions_ is a mutable member, so repeated runs reuse its storage even from this const
    // method.
    MarkerPositions(positions_);
    return AssembleStatementInto(text, sql_, positions_, Params, options);
  }
  std::vector<TParamDesc> values;
  for (const TParamDesc& p : Params)
    if (!is_result(p)) values.push_back(p);
  if (values.empty() || no_marker) return AssembleStatementInto(text, sql_, {}, {}, options);
  MarkerPositions(positions_);
  AssembleStatementInto(text, sql_, positions_, values, options);
}

bool TMySQLCommand::Executing() const { return run_state_.load() != kIdle; }

bool TMySQLCommand::WasBroken() const { return wait_for_break_.load(); }

bool TMySQLCommand::EndRun() {
  int running = kRunning;
  // The exchange fails only when a Break has turned the state into kBreaking. Taking break_mutex_
  // then makes this run wait until Break has sent its KILL and released the lock.
  if (!run_state_.compare_exchange_strong(running, kIdle)) {
    // A Break found this run: wait until it has sent its KILL.
    std::lock_guard<std::mutex> lock(break_mutex_);
    run_state_.store(kIdle);
  }
  return wait_for_break_.load();
}

void TMySQLCommand::DiscardMoreResults() {
  TMySQLAPI& api = connection_->API();
  PMYSQL h = connection_->Handle();
  while (api.mysql_more_results(h)) {
    // A positive value is an error, raised through the connection. A negative value means there
    // are no more results. Each further result with columns is opened and freed so that it is
    // drained from the session.
    const int next = api.mysql_next_result(h);
    if (next > 0) connection_->RaiseError(Component);
    if (next < 0) break;
    if (api.mysql_field_count(h) > 0) {
      PMYSQL_RES extra = api.mysql_use_result(h);
      if (extra != nullptr) api.mysql_free_result(extra);
    }
  }
}

void TMySQLCommand::CloseResult() {
  if (result_ != nullptr) {
    TMySQLAPI& api = connection_->API();
    // result_ is cleared before the free, so a throw from DiscardMoreResults leaves no handle for
    // a later CloseResult (for instance the destructor's) to free a second time.
    PMYSQL_RES result = result_;
    result_ = nullptr;
    api.mysql_free_result(result);  // reads and drops the rows not yet fetched
    cursor_state_ = csInactive;
    DiscardMoreResults();
  }
  cursor_state_ = csInactive;
}

void TMySQLCommand::Run(const std::string_view* final_text, bool result_requested) {
  // Only an inactive or prepared cursor runs. In any other state (an open result, a run in
  // progress) the call returns without doing anything.
  if (cursor_state_ != csInactive && cursor_state_ != csPrepared) return;
  TMySQLConnection& connection = *connection_;
  TMySQLAPI& api = connection.API();
  PMYSQL h = connection.Handle();
  if (h == nullptr) throw Exception("Execute: the connection is not open");
  // Kept so that a failed run puts the cursor back into the state it had before.
  const int previous_state = cursor_state_;

  api.SetTimeout(h, CommandTimeout);
  api.SetStoredProcedureCall(h, StoredProcCall);
  // The thread id and the break flag are set before kRunning, so a Break that finds the run
  // running kills the right server thread.
  thread_id_ = api.mysql_thread_id(h);
  wait_for_break_.store(false);
  run_state_.store(kRunning);
  cursor_state_ = csExecuting;

  try {
    if (!OpenNext) {
      if (final_text == nullptr) WriteFinalText(final_text_);
      const std::string_view text = final_text != nullptr ? *final_text : final_text_;
      // The hook sees system text; the statement itself is handed over as it stands, not copied.
      if (BeforeExecute)
        BeforeExecute(connection.UseUnicode() ? Utf8ToAnsi(text) : std::string(text));
      connection.Check(api.mysql_real_query(h, text), Component);
    } else if (!api.mysql_more_results(h) || api.mysql_next_result(h) != 0) {
      if (api.mysql_errno(h) != 0) connection.RaiseError(Component);
    }
    previous_rows_affected_ = rows_affected_;
    rows_affected_ = static_cast<int64_t>(api.mysql_affected_rows(h));
    const bool has_columns = api.mysql_field_count(h) > 0;
    cursor_state_ = has_columns ? csExecuted : csInactive;

    if (!result_requested) {
      if (has_columns) {
        PMYSQL_RES discarded = api.mysql_use_result(h);
        if (discarded != nullptr) api.mysql_free_result(discarded);
      }
      DiscardMoreResults();
    } else {
      if (has_columns) {
        result_ = api.mysql_use_result(h);
        connection.CheckNull(result_, Component);
      }
      // Walks the later results of a multi-statement text until one has columns. rows_affected_
      // follows each statement passed on the way.
      while (result_ == nullptr && api.mysql_more_results(h)) {
        const int next = api.mysql_next_result(h);
        if (next > 0) {
          cursor_state_ = csInactive;
          connection.RaiseError(Component);
        }
        if (next < 0) break;
        rows_affected_ = static_cast<int64_t>(api.mysql_affected_rows(h));
        if (api.mysql_field_count(h) > 0) {
          result_ = api.mysql_use_result(h);
          connection.CheckNull(result_, Component);
          cursor_state_ = csExecuted;
        }
      }
    }
  } catch (...) {
    // EndRun waits for a Break that is still sending its KILL. A broken run then ends with EAbort
    // instead of the session error the KILL caused.
    const bool broken = EndRun();
    cursor_state_ = previous_state;
    if (AfterExecute) AfterExecute(false);
    if (broken) throw EAbort();
    throw;
  }
  if (result_ == nullptr) cursor_state_ = csInactive;
  EndRun();
  if (AfterExecute) AfterExecute(true);
}

void TMySQLCommand::Break() {
  std::lock_guard<std::mutex> lock(break_mutex_);
  int running = kRunning;
  // Only a running Execute is interrupted. A second Break, or one made while no run is in
  // progress, finds no kRunning and returns.
  if (!run_state_.compare_exchange_strong(running, kBreaking)) return;
  wait_for_break_.store(true);
  // The command's own session is blocked in its query, so the KILL goes through a second session.
  // Assign copies the server, the credentials and the settings. IsAdditional sends that session's
  // errors to ErrorHook rather than ErrorLoop.
  TMySQLConnection killer;
  killer.Assign(*connection_);
  killer.IsAdditional = true;
  killer.Connect();  // a failure to connect reaches the caller
  try {
    killer.ExecuteInternal("KILL " + std::to_string(thread_id_));
  } catch (const Exception&) {
    // The statement may have ended meanwhile; the outcome does not matter.
  }
  killer.Disconnect();
}

}  // namespace zel
