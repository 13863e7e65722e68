#include "dataaccess/dataset_db.h"
#include "dataaccess/dataset_service.h"
#include "mysql/session/command.h"
#include "mysql/session/recordset.h"
#include "platform/ui_host.h"

namespace zel {

TCustomMyDataSet::TCustomMyDataSet(std::string name)
    : TCustomDbDataSet(std::move(name)), service_(std::make_unique<TMyDataSetService>(*this)) {}

TCustomMyDataSet::~TCustomMyDataSet() {
  if (timer_id_ != 0) CurrentUiHost().StopTimer(timer_id_);
  try {
    Close();
  } catch (...) {
  }
}

void TCustomMyDataSet::ApplySettings() {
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

void TCustomMyDataSet::SqlChanged() {
  TCustomDbDataSet::SqlChanged();
  service_->CursorClosed();
}

void TCustomMyDataSet::AfterFieldsBound() {
  for (TField* field : FieldList()) {
    const TMySQLFieldDesc* desc = TMyDataSetService::MyDesc(*field);
    if (desc == nullptr) continue;
    if (desc->IsAutoIncrement) {
      field->AutoGenerateValue = arAutoInc;
      if (Options.SetFieldsReadOnly) field->ReadOnly = true;
    }
  }
  service_->CursorOpened();
}

void TCustomMyDataSet::InternalClose() {
  service_->CursorClosed();
  TCustomDbDataSet::InternalClose();
}

std::vector<TField*> TCustomMyDataSet::RefreshKeyFields() {
  const std::vector<TField*>& keys = service_->KeyFields();
  return keys.empty() ? TCustomDbDataSet::RefreshKeyFields() : keys;
}

void TCustomMyDataSet::InternalBeforeEdit() {
  if (RefreshOptions.BeforeEdit) service_->RefreshRecord();
}

void TCustomMyDataSet::RefreshRecord() { service_->RefreshRecord(); }

void TCustomMyDataSet::RefreshQuick(bool check_deleted) { service_->RefreshQuick(check_deleted); }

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
  timer_id_ = 0;
  if (!Options.AutoRefresh) return;
  const int id =
      CurrentUiHost().StartTimer(Options.AutoRefreshInterval * 1000, [this] { AutoRefreshTick(); });
  if (id == 0) {
    Options.AutoRefresh = false;
    RaiseError("Not enough timers available");
  }
  timer_id_ = id;
}

void TCustomMyDataSet::AutoRefreshTick() {
  if (State() != dsBrowse) return;
  try {
    if (service_->TimestampField() != nullptr)
      RefreshQuick(true);
    else
      Refresh();
  } catch (...) {
    SetAutoRefresh(false);
    throw;
  }
  RestartTimer();  // the next tick comes one full interval after this refresh ended
}

}  // namespace zel
