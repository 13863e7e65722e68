/*
 * Gives TCustomMyDataSet its MySQL behaviour: options copied to the command and recordset, an
 * optional server-side row count, key lookup and a timer-driven auto-refresh. Posting and
 * refreshing go to the TMyDataSetService it owns. The service learns the cursor's layout after
 * fields are bound and forgets it on close or on a statement change. RecordCount adds the queried
 * total to the rows gained locally, so `rows_read_` must follow every fetch.
 */
#include "dataaccess/dataset_db.h"
#include "dataaccess/dataset_operation.h"
#include "dataaccess/dataset_service.h"
#include "datacore/sql_param_scan.h"
#include "mysql/session/command.h"
#include "mysql/session/recordset.h"
#include "platform/ui_host.h"

namespace zel {

TCustomMyDataSet::TCustomMyDataSet(std::string name)
    : TCustomDbDataSet(std::move(name)), service_(std::make_unique<TMyDataSetService>(*this)) {}

// The timer is stopped first because its callback captures `this`. Exceptions from Close are
// swallowed so the destructor never throws.
TCustomMyDataSet::~TCustomMyDataSet() {
  if (timer_id_ != 0) CurrentUiHost().StopTimer(timer_id_);
  try {
    Close();
  } catch (...) {
  }
}

void TCustomMyDataSet::ApplySettings() {
  // Raises before the base settings are applied, so a rejected value leaves the command untouched.
  if (Options.CompressBlobMode != cbNone)
    RaiseError(
        "CompressBlobMode is not supported: blob values are written and read as they are; leave "
        "CompressBlobMode at cbNone");
  TCustomDbDataSet::ApplySettings();
  required_fields_ = Options.RequiredFields;
  TMySQLCommand& command = *Command();
  command.CommandTimeout = CommandTimeout;
  command.BeforeExecute = OnStatement;
  ApplyRecordSetOptions(Options, *RecordSet());
}

void ApplyRecordSetOptions(const TMyDataSetOptions& options, TMySQLRecordset& records) {
  records.CreateConnection = options.CreateConnection;
  records.TrimFixedChar = options.TrimFixedChar;
  records.TrimVarChar = options.TrimVarChar;
  TMySqlFieldOptions& field_options = records.FieldOptions;
  field_options.LongStrings = options.LongStrings;
  field_options.FlatBuffers = options.FlatBuffers;
  field_options.FieldsAsString = options.FieldsAsString;
  field_options.NullForZeroDate = options.NullForZeroDate;
  field_options.EnableBoolean = options.EnableBoolean;
  field_options.BinaryAsString = options.BinaryAsString;
}

void TCustomMyDataSet::InternalOpen() {
  // Reset so that a count from an earlier open is not reused when this open skips the count.
  queried_count_.reset();
  // Counted before the rows are asked for: the session is free for the count only now.
  if (!FetchAll() && Options.QueryRecCount) queried_count_ = QueryRecordCount();
  TCustomDbDataSet::InternalOpen();
  // Starts the fetched-row tally from what the open buffered.
  rows_read_ = RecordSet()->RecordCount();
}

bool TCustomMyDataSet::FetchMore() {
  // The recordset may not exist yet; the count taken before lets only the newly fetched rows be
  // added.
  const int before = RecordSet() != nullptr ? RecordSet()->RecordCount() : 0;
  const bool got = TCustomDbDataSet::FetchMore();
  if (got) rows_read_ += RecordSet()->RecordCount() - before;
  return got;
}

int TCustomMyDataSet::RecordCount() const {
  const int buffered = TCustomDbDataSet::RecordCount();
  if (!queried_count_ || !Active() || !RecordSet()->CursorOpen()) return buffered;
  // Example: a queried count of 1000, with 120 rows buffered of which 100 were fetched, gives
  // 1020; deleted rows lower it. After the cursor closes, the buffered count alone is used.
  return static_cast<int>(*queried_count_ + (buffered - rows_read_));
}

std::int64_t TCustomMyDataSet::QueryRecordCount() {
  std::string text = StatementText();
  // The statement becomes a derived table: a final ";" would end the count's statement, and a
  // line comment at its end would swallow the closing parenthesis.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == ';'))
    text.pop_back();
  const std::string head = "SELECT COUNT(*) FROM (\r\n";
  std::int64_t count = 0;
  // Runs as an open operation, so a failover re-runs the count.
  RunDataSetOperation(*this, clOpen, [&](TDataSetOperation& operation) {
    TMySQLCommand counter(operation.Session());
    counter.Component = Name;
    counter.CommandTimeout = CommandTimeout;
    counter.BeforeExecute = OnStatement;
    if (ParamCheck) {
      TScannedSql scanned = ScanParameters(text);
      // The head now stands before the text, so each placeholder moves right by its length.
      for (size_t& position : scanned.Placeholders) position += head.size();
      counter.SetSQL(head + scanned.Text + "\r\n) AS counted_rows");
      counter.SetParamPositions(scanned.Placeholders);
      counter.Params = BindParams(Params());
    } else {
      counter.SetSQL(head + text + "\r\n) AS counted_rows");
    }
    TMySQLRecordset rows(counter);
    rows.Open();
    // No row gives a count of 0.
    count = rows.FirstItem() != nullptr
                ? rows.GetValue(rows.FirstItem()->Record(), *rows.Fields()[0]).AsInt64()
                : 0;
    rows.Close();
  });
  return count;
}

void TCustomMyDataSet::SqlChanged() {
  TCustomDbDataSet::SqlChanged();
  // The statement changed, so the cursor facts the service holds no longer apply.
  service_->CursorClosed();
}

void TCustomMyDataSet::AfterFieldsBound() {
  for (TField* field : FieldList()) {
    const TMySQLFieldDesc* desc = TMyDataSetService::MyDesc(*field);
    if (desc == nullptr) continue;
    if (desc->IsAutoIncrement) {
      field->AutoGenerateValue = arAutoInc;
      // Auto-increment fields are always marked as generated, but made read-only only under
      // SetFieldsReadOnly.
      if (Options.SetFieldsReadOnly) field->ReadOnly = true;
    }
  }
  // Runs after the loop, so the service sees the final field settings.
  service_->CursorOpened();
}

void TCustomMyDataSet::InternalClose() {
  service_->CursorClosed();
  TCustomDbDataSet::InternalClose();
}

std::vector<TField*> TCustomMyDataSet::RefreshKeyFields() {
  const std::vector<TField*>& keys = service_->KeyFields();
  // Falls back to the base class when the service finds no key fields.
  return keys.empty() ? TCustomDbDataSet::RefreshKeyFields() : keys;
}

void TCustomMyDataSet::InternalBeforeEdit() {
  if (RefreshOptions.BeforeEdit) service_->RefreshRecord();
}

void TCustomMyDataSet::RefreshRecord() { service_->RefreshRecord(); }

void TCustomMyDataSet::RefreshQuick(bool check_deleted) { service_->RefreshQuick(check_deleted); }

bool TCustomMyDataSet::FindKey(const std::vector<TVariant>& values) {
  CheckActive();
  CheckBrowseMode();
  std::string names;
  const std::vector<TField*>& keys = service_->KeyFields();
  for (const TField* key : keys) names += (names.empty() ? "" : ";") + key->FieldName;
  if (keys.empty()) RaiseError("Key fields required to call FindKey or FindNearest");
  std::vector<TVariant> key_values = values;
  // Extra values are dropped and missing ones padded, so the count always equals the key count.
  key_values.resize(keys.size());  // the missing ones are NULL
  return Locate(names, key_values);
}

// ---------------------------------------------------------------------------------------------
// Auto-refresh

void TCustomMyDataSet::SetAutoRefresh(bool on) {
  Options.AutoRefresh = on;
  RestartTimer();
}

void TCustomMyDataSet::SetAutoRefreshInterval(int seconds) {
  Options.AutoRefreshInterval = seconds;
  RestartTimer();
}

void TCustomMyDataSet::RestartTimer() {
  if (timer_id_ != 0) CurrentUiHost().StopTimer(timer_id_);
  // Cleared before the early return, so an off setting leaves no stale id.
  timer_id_ = 0;
  if (!Options.AutoRefresh) return;
  const int id =
      CurrentUiHost().StartTimer(Options.AutoRefreshInterval * 1000, [this] { AutoRefreshTick(); });
  if (id == 0) {
    // Turned off before raising so the setting does not claim a timer that is not running.
    Options.AutoRefresh = false;
    RaiseError("Not enough timers available");
  }
  timer_id_ = id;
}

void TCustomMyDataSet::AutoRefreshTick() {
  // Ticks that come while the dataset is editing or inserting do nothing and do not restart the
  // timer.
  if (State() != dsBrowse) return;
  try {
    // With a timestamp field the refresh fetches only newer rows and drops deleted ones; otherwise
    // the whole dataset is refreshed.
    if (service_->TimestampField() != nullptr)
      RefreshQuick(true);
    else
      Refresh();
  } catch (...) {
    // Stops the timer so a failing refresh does not repeat every interval, then passes the error
    // on.
    SetAutoRefresh(false);
    throw;
  }
  RestartTimer();  // the next tick comes one full interval after this refresh ended
}

}  // namespace zel
