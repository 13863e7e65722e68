// TCustomDbDataSet and TCustomMyDataSet: a dataset over one statement on a MySQL session.
//
// The dataset owns a command (statement text, parameters) and a record set that is at the same
// time its record buffer; `Open` runs the statement and reads its rows (all of them with
// `FetchAll`, else `FetchRows` at a time as the cursor passes the end), builds the field
// definitions and binds the fields; posting and deleting send generated INSERT, UPDATE and DELETE
// statements at once (dataset_service.h). `Execute` runs the statement and opens the dataset on
// its result when the server's reply has rows, else keeps the server's `RowsAffected`. `Refresh`
// runs the statement again and goes back to the same row by key.
//
// The session comes from `Connection` (the connection component), or, for tools and tests, from a
// bare session given with `SetSession`. Errors: "Connection is not defined", "No SQL statement
// provided", "Data type is not supported", "FetchRows must be 1..10000", every server error as
// EMyError naming the dataset; a failed open leaves the dataset inactive.
//
// Auto-refresh: with `Options.AutoRefresh` (set through `SetAutoRefresh`) the dataset keeps a
// window timer of the user-interface host (platform/ui_host.h) ticking every `AutoRefreshInterval`
// seconds; a tick in browse state runs `RefreshQuick(true)` when the dataset has a TIMESTAMP field,
// else `Refresh`; in any other state it does nothing. A refresh that raises switches auto-refresh
// off and the error goes on to the event pump's caller. No timer: "Not enough timers available".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataaccess/connection_client.h"
#include "dataaccess/dataset.h"
#include "datacore/db_params.h"

namespace zel {

class TMyConnection;
class TMySQLConnection;
class TMySQLCommand;
class TMySQLRecordset;
class TMyDataSetService;

// A statement text kept as lines; `Text` joins them with CR LF after each line.
class TSqlLines {
 public:
  std::string Text() const;
  void SetText(std::string_view text);
  void Add(std::string_view line);
  void Clear();
  int Count() const { return static_cast<int>(lines_.size()); }
  const std::string& operator[](int index) const { return lines_.at(static_cast<size_t>(index)); }
  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  std::vector<std::string> lines_;
};

enum TCompressBlobMode { cbNone, cbClient, cbServer, cbClientServer };
enum TLockMode { lmNone, lmPessimistic, lmOptimistic };

struct TRefreshOptions {
  bool AfterInsert = false;  // roAfterInsert
  bool AfterUpdate = false;  // roAfterUpdate
  bool BeforeEdit = false;   // roBeforeEdit
};

struct TMyDataSetOptions {
  bool SetFieldsReadOnly = false;
  bool LongStrings = true;
  bool FullRefresh = false;
  bool RequiredFields = false;
  bool FieldsAsString = false;
  bool StrictUpdate = true;
  TCompressBlobMode CompressBlobMode = cbNone;
  bool NumberRange = false;
  bool NullForZeroDate = true;
  bool ReturnParams = false;
  bool CheckRowVersion = false;
  bool TrimFixedChar = true;
  bool EnableBoolean = true;
  bool QueryRecCount = false;
  bool BinaryAsString = true;
  bool RemoveOnRefresh = true;
  bool AutoRefresh = false;  // change through SetAutoRefresh
  bool FlatBuffers = false;
  int AutoRefreshInterval = 60;  // seconds; change through SetAutoRefreshInterval
  bool QuoteNames = false;
  bool CreateConnection = true;
  int DetailDelay = 0;
  bool AutoPrepare = false;
  bool FieldsOrigin = true;
  bool LocalMasterDetail = false;
  bool CacheCalcFields = false;
  int UpdateBatchSize = 1;
  bool UpdateAllFields = false;
  bool DefaultValues = false;
  bool TrimVarChar = false;
};

// Hands a dataset's record-set options (fetch connection, trimming, field options) to a record set.
void ApplyRecordSetOptions(const TMyDataSetOptions& options, TMySQLRecordset& records);

// Statement types of the generated statements.
enum TStatementType {
  stQuery,
  stInsert,
  stUpdate,
  stDelete,
  stLock,
  stRefresh,
  stCustom,
  stRefreshQuick,
  stRefreshCheckDeleted,
  stBatchUpdate
};

class TCustomMyDataSet;
using TUpdateExecuteEvent =
    std::function<void(TCustomMyDataSet& sender, TStatementType type, TDbParams& params)>;

class TCustomDbDataSet : public TMemDataSet, public TConnectionClient {
 public:
  explicit TCustomDbDataSet(std::string name = {});
  ~TCustomDbDataSet() override;

  // --- Where the statement runs
  TMyConnection* Connection() const { return connection_; }
  void SetConnection(TMyConnection* connection);  // closes the dataset
  // A bare session instead of a connection component (tools and tests); not owned.
  void SetSession(TMySQLConnection* session);
  // The session in use (connected); raises "Connection is not defined" without one. Operations
  // that talk to the server take it through a TDataSetOperation.
  TMySQLConnection& Session() const;
  TMySQLConnection* BareSession() const { return session_; }

  // --- As a client of its connection
  TComponent& ClientComponent() override { return *this; }
  bool IsDataset() const override { return true; }
  void ConnectChange(TCustomConnection& connection, bool connected) override;
  void ConnectionDestroyed(TCustomConnection& connection) override;
  bool ClientHasPendingRows() const override;
  // While Execute runs a statement that returns no rows (as its last reply said, else as its first
  // word says).
  bool ClientReturnsNoRows() const override;

  // --- Settings (defaults below)
  int FetchRows() const { return fetch_rows_; }
  void SetFetchRows(int rows);  // only while closed; 1..10000
  bool FetchAll() const { return fetch_all_; }
  void SetFetchAll(bool value);  // True also clears UniDirectional and reads every row now
  bool ReadOnly = false;
  bool UniDirectional = false;
  bool Debug = false;
  TRefreshOptions RefreshOptions;
  std::string KeyFields;  // ';'-separated
  // Statement texts used instead of the generated INSERT, UPDATE, DELETE and row refresh.
  std::string SQLInsert, SQLUpdate, SQLDelete, SQLRefresh;

  // A condition added to the statement's WHERE clause (the statement must be a SELECT); a change
  // on an open dataset runs it again with the new condition.
  const std::string& FilterSQL() const { return filter_sql_; }
  void SetFilterSQL(std::string_view condition);

  // Not supported: every change is posted at once, no row is locked, and there is no master
  // dataset to follow. Setting any other value than the default raises, naming the property.
  bool CachedUpdates() const { return false; }
  void SetCachedUpdates(bool on);
  TLockMode LockMode() const { return lmNone; }
  void SetLockMode(TLockMode mode);
  const std::string& MasterFields() const { return no_fields_; }
  void SetMasterFields(std::string_view names);
  const std::string& DetailFields() const { return no_fields_; }
  void SetDetailFields(std::string_view names);

  // --- The statement
  TSqlLines& SQL() { return sql_; }
  const TSqlLines& SQL() const { return sql_; }
  TDbParams& Params() { return params_; }
  TDbParam& ParamByName(std::string_view name) { return params_.ParamByName(name); }
  bool ParamCheck = true;

  void Execute();
  // Fills FieldDefs of a closed dataset from its statement's columns without reading rows (the
  // server runs the statement so that it returns none); an open dataset has them already.
  void UpdateFieldDefs();
  // The server's affected-row count of the last Execute (-1 after a refresh or when unknown).
  std::int64_t RowsAffected() const { return rows_affected_; }
  // Runs the statement again, keeps the current row by key (else goes to the first row).
  void Refresh();
  int RecordCount() const override;
  bool CanModify() const override { return !ReadOnly; }

  std::function<void(TDataSet&, bool& cancel)> BeforeFetch;
  TNotifyEvent AfterFetch;
  std::function<void(TDataSet&, bool result)> AfterExecute;

  // The command and record set (valid for the life of the dataset).
  TMySQLCommand* Command() const { return command_.get(); }
  TMySQLRecordset* RecordSet() const { return recordset_.get(); }

  // True when the statement text holds nothing but blanks and control characters.
  static bool IsBlankText(std::string_view text);

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalLast() override;
  bool FetchMore() override;
  // The statement to run: the own statement with `FilterSQL` added.
  std::string StatementText();
  // The dataset's own statement (TMyTable generates its own); raises when there is none.
  virtual std::string OwnStatementText();
  // Settings handed to the record set and the command before a run.
  virtual void ApplySettings();
  // Called when the SQL text changed.
  virtual void SqlChanged();
  void RescanParams();
  // Hands the text and the bound parameters to the command.
  void PrepareCommand(const std::string& text);
  // Binds the parameters and opens the record set (the text is `StatementText()`).
  void OpenCursor();
  // The fields whose values find the current row again after a refresh.
  virtual std::vector<TField*> RefreshKeyFields();
  // Reconnects the fields to the record set's new descriptors after it reopened.
  void RebindFields();

  std::int64_t rows_affected_ = -1;
  bool required_fields_ = false;  // field definitions are required for NOT NULL columns

 private:
  friend class TDataSetOperation;
  void EnsureCommand(TMySQLConnection& session);
  TMyConnection* connection_ = nullptr;
  TMySQLConnection* session_ = nullptr;
  std::unique_ptr<TMySQLCommand> command_;
  std::unique_ptr<TMySQLRecordset> recordset_;
  TSqlLines sql_;
  TDbParams params_;
  int fetch_rows_ = 25;
  bool fetch_all_ = true;
  std::string scanned_for_;  // the text the parameters were scanned from
  std::string filter_sql_;
  bool executing_ = false;            // inside Execute
  bool open_executed_ = false;        // the next open takes the result Execute left open
  std::optional<bool> returns_rows_;  // what the last reply to this statement said
  static const std::string no_fields_;
};

class TCustomMyDataSet : public TCustomDbDataSet {
 public:
  explicit TCustomMyDataSet(std::string name = {});
  ~TCustomMyDataSet() override;

  TMyDataSetOptions Options;
  int CommandTimeout = 0;  // seconds
  std::string UpdatingTable;

  void SetAutoRefresh(bool on);
  void SetAutoRefreshInterval(int seconds);

  // Re-reads the current row from the server.
  void RefreshRecord();
  // Re-reads the rows changed since the last read and merges them; with `check_deleted` also drops
  // the rows the server no longer has.
  void RefreshQuick(bool check_deleted);

  // Makes current the row whose key fields (`KeyFields`, else the auto-increment field, else the
  // updating table's primary or indexed columns; not the IndexFieldNames columns) equal `values`
  // in order, a missing value counting as NULL; false, the cursor unmoved, when there is none. A
  // pending edit is ended first. Without key fields: "Key fields required to call FindKey or
  // FindNearest".
  bool FindKey(const std::vector<TVariant>& values);

  // Insert id of the last INSERT this dataset sent (0 when none).
  std::uint64_t LastInsertId() const { return last_insert_id_; }

  TUpdateExecuteEvent BeforeUpdateExecute, AfterUpdateExecute;
  // Every statement text that reaches the session from this dataset (its own and generated ones).
  std::function<void(const std::string& text)> OnStatement;

  TMyDataSetService& Service() const { return *service_; }

  // With FetchAll off and Options.QueryRecCount on, Open first asks the server how many rows the
  // statement returns, and RecordCount says that number (changed by the rows posted or deleted
  // since) until every row has been read.
  int RecordCount() const override;

 protected:
  void InternalOpen() override;
  bool FetchMore() override;
  void ApplySettings() override;
  void SqlChanged() override;
  void AfterFieldsBound() override;
  void InternalClose() override;
  std::vector<TField*> RefreshKeyFields() override;
  void InternalBeforeEdit() override;

 private:
  friend class TMyDataSetService;
  friend class TMyDataSetUpdater;
  friend class TMySQLGenerator;
  void AutoRefreshTick();
  void RestartTimer();
  std::int64_t QueryRecordCount();
  std::unique_ptr<TMyDataSetService> service_;
  std::uint64_t last_insert_id_ = 0;
  int timer_id_ = 0;  // the auto-refresh timer of the user-interface host (0: none)
  // The server's count of the statement's rows (QueryRecCount), and the rows read since the open.
  std::optional<std::int64_t> queried_count_;
  std::int64_t rows_read_ = 0;
};

}  // namespace zel
