/*
 * Runs a dataset on a MySQL session: the SQL text, with optional FilterSQL condition and scanned
 * parameters, is prepared on a command and opened as a record set that becomes the dataset's
 * buffer. Every server call runs inside a `TDataSetOperation`, which reaches either a bare session
 * or a connection component that is connected for the operation and released after it. `Execute`
 * runs a statement and, if the reply carries rows, opens the dataset on that result through
 * `open_executed_`. `Refresh` reopens the cursor and goes back to the row it was on, matched by
 * field values. Changing the SQL closes the dataset and rescans its parameters.
 */
#include "dataaccess/dataset_db.h"

#include "dataaccess/dataset_operation.h"
#include "dataaccess/my_connection.h"
#include "dataaccess/update_sql.h"
#include "datacore/db_error.h"
#include "datacore/sql_param_scan.h"
#include "datacore/sql_parser.h"
#include "mysql/session/command.h"
#include "mysql/session/connection.h"
#include "mysql/session/recordset.h"
#include "platform/ascii_case.h"

namespace zel {

// ---------------------------------------------------------------------------------------------
// TSqlLines

std::string TSqlLines::Text() const {
  std::string text;
  // Every line, the last one too, ends with "\r\n", so text that was split and joined again gains
  // a trailing line break.
  for (const std::string& line : lines_) text += line + "\r\n";
  return text;
}

void TSqlLines::SetText(std::string_view text) {
  lines_.clear();
  size_t start = 0;
  // "\r\n" counts as one break, and a lone "\r" or "\n" as one each. For example "a\r\nb\n" gives
  // the lines "a" and "b", and "a\n\nb" gives "a", "", "b". A final break adds no empty line.
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines_.emplace_back(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  Changed();
}

void TSqlLines::Add(std::string_view line) {
  lines_.emplace_back(line);
  Changed();
}

void TSqlLines::Clear() {
  lines_.clear();
  Changed();
}

namespace {

// True when the text's first statement (or any statement of a batch) can return rows.
bool StatementReturnsRows(const std::string& text) {
  // Only the first lexeme at the start, or just after each ";", is tested, with comments skipped.
  // So "SET @x=1; SELECT @x" is true, while a SELECT inside an INSERT is not.
  TMyParser parser{text};
  parser.OmitComment = true;
  std::string lexeme;
  bool at_start = true;
  for (int code = parser.GetNext(lexeme); code != lcEnd; code = parser.GetNext(lexeme)) {
    if (lexeme == ";") {
      at_start = true;
      continue;
    }
    if (!at_start) continue;
    at_start = false;
    const std::string word = AsciiUpperCase(lexeme);
    for (const char* rows : {"SELECT", "SHOW", "DESC", "DESCRIBE", "EXPLAIN", "CALL", "HANDLER",
                             "WITH", "(", "CHECK", "ANALYZE", "OPTIMIZE", "REPAIR", "VALUES"})
      if (word == rows) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCustomDbDataSet

bool TCustomDbDataSet::IsBlankText(std::string_view text) {
  // Blank means every byte is at most a space, so empty text is blank, and bytes of 0x80 and above
  // count as text.
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

TCustomDbDataSet::TCustomDbDataSet(std::string name) : TMemDataSet(std::move(name)) {
  params_.SetComponent(Name);
  // Any change to the SQL lines closes the dataset and rescans its parameters through
  // `SqlChanged`.
  sql_.OnChange = [this] { SqlChanged(); };
}

TCustomDbDataSet::~TCustomDbDataSet() {
  // Close errors are swallowed here so that destruction still unregisters from the connection.
  try {
    Close();
  } catch (...) {
  }
  if (connection_ != nullptr) connection_->UnregisterClient(*this);
}

void TCustomDbDataSet::SetConnection(TMyConnection* connection) {
  if (connection == connection_) return;
  Close();
  // The dataset leaves the old connection's clients here. It joins the new one in
  // `TDataSetOperation` on its first operation.
  if (connection_ != nullptr) connection_->UnregisterClient(*this);
  connection_ = connection;
}

void TCustomDbDataSet::SetSession(TMySQLConnection* session) {
  if (session == session_) return;
  Close();
  session_ = session;
}

TMySQLConnection& TCustomDbDataSet::Session() const {
  // A connection component takes precedence over a bare session set with `SetSession`.
  TMySQLConnection* session = connection_ != nullptr ? connection_->Session() : session_;
  if (session == nullptr) RaiseError("Connection is not defined");
  return *session;
}

void TCustomDbDataSet::ConnectChange(TCustomConnection&, bool connected) {
  if (connected) return;
  // With DisconnectedMode the connection closes whenever no operation runs (at the end of this
  // dataset's own open, post or refresh too): the dataset only lets go of the session and keeps
  // its rows, reading those still on the server first. The next operation connects again.
  if (connection_ != nullptr && connection_->Options().DisconnectedMode()) {
    if (recordset_) recordset_->Detach();
    return;
  }
  // Without DisconnectedMode, losing the connection closes the dataset and drops its rows.
  Close();
}

void TCustomDbDataSet::ConnectionDestroyed(TCustomConnection&) {
  try {
    Close();
  } catch (...) {
  }
  connection_ = nullptr;
}

bool TCustomDbDataSet::ClientHasPendingRows() const {
  // Only an open cursor without FetchAll still has rows left to read on the server.
  return Active() && !fetch_all_ && recordset_ && recordset_->CursorOpen();
}

void TCustomDbDataSet::EnsureCommand(TMySQLConnection& session) {
  // The command and record set are made once, on the first session. Later they move to another
  // session only while no cursor is open on them.
  if (!command_) {
    command_ = std::make_unique<TMySQLCommand>(session);
    recordset_ = std::make_unique<TMySQLRecordset>(*command_);
  } else if (&command_->Connection() != &session && !recordset_->CursorOpen()) {
    command_->SetConnection(session);
  }
}

// ---------------------------------------------------------------------------------------------
// TDataSetOperation

TDataSetOperation::TDataSetOperation(TCustomDbDataSet& dataset, TConnLostCause cause) {
  // With a bare session there is nothing to push or release, and `connection_` stays null, so the
  // destructor does nothing.
  if (dataset.connection_ == nullptr) {
    if (dataset.session_ == nullptr) dataset.RaiseError(kConnectionNotDefinedText);
    session_ = dataset.session_;
    if (!session_->Connected()) session_->Connect();
    dataset.EnsureCommand(*session_);
    return;
  }
  connection_ = dataset.connection_;
  connection_->PushOperationOutsideTransaction(cause, &dataset);
  pushed_ = true;
  // If connecting or registering fails, the internal connect and the pushed operation are undone
  // in reverse order before rethrowing, since the destructor does not run for a failed
  // constructor.
  try {
    connection_->InternalConnect();
    connected_ = true;
    connection_->RegisterClient(dataset);
    session_ = connection_->Session();
    if (session_ == nullptr) dataset.RaiseError(kConnectionNotDefinedText);
    dataset.EnsureCommand(*session_);
  } catch (...) {
    if (connected_) connection_->InternalDisconnect();
    connection_->PopOperation();
    throw;
  }
}

bool TDataSetOperation::RunsAgain(TConnLostCause cause, const EFailOver& failover) {
  // An open or a refresh can always run again on a new session. An execute or apply runs again
  // only when the failover's cause is that same operation.
  switch (cause) {
    case clOpen:
    case clRefresh: return true;
    case clExecute:
    case clApply: return failover.ConnLostCause == cause;
    default: return false;
  }
}

void TDataSetOperation::RestoreAfterFailover(TCustomDbDataSet& dataset) {
  if (dataset.connection_ != nullptr) dataset.connection_->RestoreAfterFailover();
}

TDataSetOperation::~TDataSetOperation() {
  // Release mirrors the constructor: disconnect if connected (errors swallowed), then pop the
  // pushed operation.
  if (connection_ == nullptr) return;
  try {
    if (connected_) connection_->InternalDisconnect();
  } catch (...) {
  }
  if (pushed_) connection_->PopOperation();
}

void TCustomDbDataSet::SetFetchRows(int rows) {
  // For example, 0 and 10001 raise, while 1 and 10000 are accepted. The range is checked before
  // the active state.
  if (rows < 1 || rows > 10000) RaiseError("FetchRows must be 1..10000");
  if (Active()) RaiseError("Cannot perform this operation on an open dataset");
  fetch_rows_ = rows;
}

void TCustomDbDataSet::SetFetchAll(bool value) {
  fetch_all_ = value;
  if (!value) return;
  // Reading every row needs a bidirectional buffer. When already open, the rest is read right
  // away.
  UniDirectional = false;
  if (Active() && recordset_) {
    recordset_->FetchAll = true;
    FetchRest();
  }
}

void TCustomDbDataSet::SqlChanged() {
  Close();
  // The row-returning answer of the last execute and the field definitions no longer hold for the
  // new text.
  returns_rows_.reset();
  FieldDefs().Updated = false;
  if (command_) command_->SetCursorState(csInactive);
  RescanParams();
}

void TCustomDbDataSet::RescanParams() {
  const std::string text = sql_.Text();
  if (!ParamCheck) return;
  params_.Rebuild(ScanParameters(text).Names);
  // Recording the scanned text lets `PrepareCommand` skip rebuilding the parameters for the same
  // text.
  scanned_for_ = text;
}

std::string TCustomDbDataSet::OwnStatementText() {
  std::string text = sql_.Text();
  if (IsBlankText(text)) RaiseError("No SQL statement provided");
  return text;
}

std::string TCustomDbDataSet::StatementText() {
  std::string text = OwnStatementText();
  if (IsBlankText(filter_sql_)) return text;
  std::string filtered = AddWhereCondition(text, filter_sql_);
  // When `AddWhereCondition` gives the text back unchanged, the condition could not be placed,
  // which is treated as an error rather than running the statement unfiltered.
  if (filtered == text)
    RaiseError(
        "FilterSQL needs a SELECT statement to add its condition to; clear FilterSQL or "
        "write the condition into SQL");
  return filtered;
}

const std::string TCustomDbDataSet::no_fields_;

void TCustomDbDataSet::SetFilterSQL(std::string_view condition) {
  // An open dataset is closed and reopened so that the new condition takes effect at once.
  if (condition == filter_sql_) return;
  const bool reopen = Active();
  if (reopen) Close();
  filter_sql_ = std::string(condition);
  if (reopen) Open();
}

void TCustomDbDataSet::SetCachedUpdates(bool on) {
  // Only the off value is accepted, so setting it on raises.
  if (on)
    RaiseError(
        "CachedUpdates is not supported: every change is sent to the server when it is "
        "posted; leave CachedUpdates off");
}

void TCustomDbDataSet::SetLockMode(TLockMode mode) {
  if (mode != lmNone)
    RaiseError(
        "LockMode is not supported: rows are not locked while edited; leave LockMode at "
        "lmNone");
}

void TCustomDbDataSet::SetMasterFields(std::string_view names) {
  if (!names.empty())
    RaiseError(
        "MasterFields is not supported: there is no master/detail linking; put the "
        "condition into the statement with a parameter");
}

void TCustomDbDataSet::SetDetailFields(std::string_view names) {
  if (!names.empty())
    RaiseError(
        "DetailFields is not supported: there is no master/detail linking; put the "
        "condition into the statement with a parameter");
}

void TCustomDbDataSet::ApplySettings() {
  // Needs `command_` and `recordset_`, which `EnsureCommand` created when the operation began.
  command_->Component = Name;
  params_.SetComponent(Name);
  recordset_->FetchAll = fetch_all_;
  recordset_->FetchRows = fetch_rows_;
  recordset_->SetProp(prUniDirectional, UniDirectional);
  recordset_->SetProp(prReadOnly, ReadOnly);
  recordset_->EnableEmptyStrings = true;
}

void TCustomDbDataSet::PrepareCommand(const std::string& text) {
  ApplySettings();
  if (!ParamCheck) {
    command_->SetSQL(text);
    command_->Params.clear();
    return;
  }
  TScannedSql scanned = ScanParameters(text);
  if (text != scanned_for_) {
    params_.Rebuild(scanned.Names);
    scanned_for_ = text;
  }
  // The command gets the scanned text. Each placeholder position follows a begin marker, one
  // `SetProp` per position, and then the parameter values are bound.
  command_->SetSQL(scanned.Text);
  command_->SetProp(prParamPositionsBegin, true);
  for (size_t position : scanned.Placeholders)
    command_->SetProp(prParamPosition, static_cast<int64_t>(position));
  command_->Params = BindParams(params_);
}

void TCustomDbDataSet::OpenCursor() {
  PrepareCommand(StatementText());
  recordset_->Open();
}

void TCustomDbDataSet::InternalOpen() {
  try {
    // `Execute` sets this just before calling `Open`, so this open takes the executed result
    // instead of running the statement a second time.
    if (open_executed_) {
      // Execute found rows in the reply: the record set takes that result (inside Execute's
      // operation, which a failover runs again as a whole).
      open_executed_ = false;
      recordset_->OpenExecuted();
    } else {
      RunDataSetOperation(*this, clOpen, [this](TDataSetOperation&) { OpenCursor(); });
    }
  } catch (...) {
    // A failed open closes the record set before `SetActive` closes and unbinds the rest.
    if (recordset_) recordset_->Close();
    throw;
  }
  SetRecords(recordset_.get());
  // A set index reads every remaining row before sorting; the cursor then goes to the first row in
  // that order.
  ApplyIndexFieldNames();
  recordset_->First();
  BuildFieldDefs(required_fields_);
}

void TCustomDbDataSet::InternalClose() {
  if (recordset_) recordset_->Close();
}

bool TCustomDbDataSet::FetchMore() {
  if (!recordset_ || !recordset_->CursorOpen() || recordset_->EndOfData()) return false;
  bool cancel = false;
  // A BeforeFetch handler can set cancel to stop reading, which also ends a `FetchRest` loop.
  if (BeforeFetch) BeforeFetch(*this, cancel);
  if (cancel) return false;
  const bool got = recordset_->FetchBlock();
  // AfterFetch fires after every block read, including one that returned no rows.
  Fire(AfterFetch);
  return got;
}

void TCustomDbDataSet::InternalLast() {
  FetchRest();
  TDataSet::InternalLast();
}

// A closed dataset counts 0 rows rather than asking a buffer.
int TCustomDbDataSet::RecordCount() const { return Active() ? TDataSet::RecordCount() : 0; }

void TCustomDbDataSet::Execute() {
  // A call made while this dataset's own command is executing returns at once.
  if (command_ && command_->Executing()) return;
  if (Active()) Close();
  const std::string text = StatementText();
  try {
    RunDataSetOperation(*this, clExecute, [&](TDataSetOperation&) {
      PrepareCommand(text);
      executing_ = true;
      // Clears `executing_` when the lambda is left, so an exception from the command or from
      // `Open` cannot leave it set.
      struct Done {
        bool& flag;
        ~Done() { flag = false; }
      } done{executing_};
      // The server's reply says whether the statement returns rows (a SELECT, but also a CALL or
      // an INSERT ... RETURNING); with rows the dataset opens on that very result, inside this
      // operation (with DisconnectedMode the session closes when it ends).
      command_->Execute(true);
      rows_affected_ = command_->RowsAffected();
      const bool has_rows = command_->Result() != nullptr;
      returns_rows_ = has_rows;
      if (has_rows) {
        open_executed_ = true;
        Open();
      }
    });
  } catch (...) {
    // A failed execute drops any result not taken by an open, and AfterExecute receives false
    // before the exception goes on.
    open_executed_ = false;
    if (command_ && !Active()) command_->CloseResult();
    if (AfterExecute) AfterExecute(*this, false);
    throw;
  }
  if (AfterExecute) AfterExecute(*this, true);
}

bool TCustomDbDataSet::ClientReturnsNoRows() const {
  // Decided by the last reply to this statement, else by its first word.
  if (!executing_) return false;
  return returns_rows_ ? !*returns_rows_ : !StatementReturnsRows(sql_.Text());
}

void TCustomDbDataSet::UpdateFieldDefs() {
  if (Active()) return;
  RunDataSetOperation(*this, clOpen, [this](TDataSetOperation&) {
    PrepareCommand(StatementText());
    // Only the column descriptions are fetched, with no rows.
    recordset_->DescribeOnly();
  });
  SetRecords(recordset_.get());
  try {
    BuildFieldDefs(required_fields_);
  } catch (...) {
    // The buffer is set just for `BuildFieldDefs` and is cleared again on either path, so the
    // closed dataset keeps no buffer.
    SetRecords(nullptr);
    throw;
  }
  SetRecords(nullptr);
}

std::vector<TField*> TCustomDbDataSet::RefreshKeyFields() {
  std::vector<TField*> keys;
  for (TField* field : FieldList())
    if (field->FieldKind == fkData && !field->IsBlob()) keys.push_back(field);
  return keys;
}

void TCustomDbDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  Fire(BeforeRefresh);
  const std::vector<TField*> keys = RefreshKeyFields();
  std::string names;
  std::vector<TVariant> values;
  const bool had_row = Records()->Current() != nullptr;
  for (TField* key : keys) {
    // Key names are joined with ";" in field order, such as "id;name", with values in the same
    // order.
    if (!names.empty()) names += ";";
    names += key->FieldName;
    values.push_back(key->Value());
  }
  try {
    RunDataSetOperation(*this, clRefresh, [this](TDataSetOperation&) { OpenCursor(); });
  } catch (...) {
    // A failed reopen leaves the dataset closed rather than half-open.
    Close();
    throw;
  }
  ApplyIndexFieldNames();
  RebindFields();
  rows_affected_ = -1;
  // Goes back to the matching row; with no earlier row, no keys or no match, it goes to the first
  // row.
  if (!had_row || keys.empty() || !Records()->Locate(names, values, {})) Records()->First();
  DataEvent(deDataSetChange);
  Fire(AfterRefresh);
  Fire(AfterScroll);
}

void TCustomDbDataSet::RebindFields() {
  // A field whose column is gone after the reopen gets a nullptr descriptor and then reads as an
  // empty variant.
  for (TField* field : FieldList()) SetFieldDesc(*field, Records()->FindField(field->FieldName));
}

}  // namespace zel
