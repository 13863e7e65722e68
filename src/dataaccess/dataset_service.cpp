/*
 * Holds the facts of a MySQL dataset's open cursor: which table receives changes, which fields may
 * be written, the identity and timestamp fields, and the key fields, which are worked out on first
 * use. CursorOpened must run after the fields are bound. It clears the earlier facts, fills them
 * in again and hooks the recordset so that appends, updates and deletes reach the server through
 * the updater before they change the buffer. CursorClosed makes the generator and updater forget
 * what they kept. `quiet_` turns the hooks off while RefreshQuick rewrites the buffer, so those
 * edits are not posted back.
 */
#include "dataaccess/dataset_service.h"

#include <algorithm>

#include "dataaccess/dataset_operation.h"
#include "datacore/db_error.h"
#include "mysql/session/command.h"
#include "mysql/session/connection.h"
#include "mysql/session/recordset.h"
#include "mysql/wire/column_types.h"
#include "platform/ascii_case.h"

namespace zel {
namespace {

bool BelongsTo(const TMySQLFieldDesc& desc, const TMySqlTableInfo& table) {
  // A column with no table name, such as an expression, never belongs to a table.
  return !desc.TableName.empty() && (SameTextIgnoreCase(desc.TableName, table.Alias) ||
                                     SameTextIgnoreCase(desc.TableName, table.Name));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The service: facts of the open cursor

TMyDataSetService::TMyDataSetService(TCustomMyDataSet& dataset)
    : dataset_(dataset), generator_(*this), updater_(*this) {}

TMyDataSetService::~TMyDataSetService() = default;

const TMySQLFieldDesc* TMyDataSetService::MyDesc(const TField& field) {
  // Gives nullptr for a field without a description or with one that is not a MySQL description.
  return dynamic_cast<const TMySQLFieldDesc*>(field.Desc());
}

std::string TMyDataSetService::ColumnOf(const TField& field) {
  const TFieldDesc* desc = field.Desc();
  if (desc == nullptr) return field.FieldName;
  // Prefers ActualName and falls back to Name; a field without a description uses its field name.
  return desc->ActualName.empty() ? desc->Name : desc->ActualName;
}

const TMySqlTableInfo* TMyDataSetService::UpdatingTable() const {
  if (!updating_table_ || dataset_.RecordSet() == nullptr) return nullptr;
  const auto& tables = dataset_.RecordSet()->Tables();
  // An index beyond the recordset's tables gives nullptr instead of reading past the end.
  return *updating_table_ < tables.size() ? &tables[*updating_table_] : nullptr;
}

const std::string& TMyDataSetService::UpdatingTableFullName() const {
  // A static empty string lets a reference be returned when there is no table.
  static const std::string kNone;
  const TMySqlTableInfo* table = UpdatingTable();
  return table == nullptr ? kNone : table->FullName.empty() ? table->Name : table->FullName;
}

std::string TMyDataSetService::UpdatingTableName() const { return UpdatingTableFullName(); }

std::string TMyDataSetService::UpdatingTableAlias() const {
  const TMySqlTableInfo* table = UpdatingTable();
  // An alias equal to the table name counts as no alias.
  if (table == nullptr || table->Alias.empty() || SameTextIgnoreCase(table->Alias, table->Name))
    return {};
  return table->Alias;
}

void TMyDataSetService::CursorOpened() {
  // Clears first, so reopening never adds data fields twice.
  CursorClosed();
  TMySQLRecordset& records = *dataset_.RecordSet();
  const auto& tables = records.Tables();
  if (!dataset_.UpdatingTable.empty()) {
    // Names are matched before aliases: "orders" picks the table named orders even when another
    // table has that alias. The error names the value that matched neither.
    for (size_t i = 0; i < tables.size() && !updating_table_; ++i)
      if (SameTextIgnoreCase(tables[i].Name, dataset_.UpdatingTable)) updating_table_ = i;
    for (size_t i = 0; i < tables.size() && !updating_table_; ++i)
      if (SameTextIgnoreCase(tables[i].Alias, dataset_.UpdatingTable)) updating_table_ = i;
    if (!updating_table_)
      dataset_.RaiseError("Wrong UpdatingTable value - table " + dataset_.UpdatingTable +
                          " is unknown");
  } else if (!tables.empty()) {
    // Without an UpdatingTable value the first table in the statement receives changes.
    updating_table_ = 0;
  }
  const TMySqlTableInfo* table = UpdatingTable();
  for (TField* field : dataset_.FieldList()) {
    const TMySQLFieldDesc* desc = MyDesc(*field);
    if (field->FieldKind != fkData || desc == nullptr) continue;
    if (dataset_.Options.FieldsOrigin && !desc->TableName.empty())
      field->Origin = desc->TableName + "." + ColumnOf(*field);
    const bool own_table = table != nullptr && BelongsTo(*desc, *table);
    // A column from no table is writable unless SetFieldsReadOnly is set.
    const bool no_table = desc->TableName.empty() && !dataset_.Options.SetFieldsReadOnly;
    if (desc->ReadOnly || !(own_table || no_table)) continue;
    data_fields_.push_back(field);
    // Only the first auto-increment and the first timestamp field of the updating table are kept.
    if (own_table && identity_ == nullptr && desc->IsAutoIncrement) identity_ = field;
    if (own_table && timestamp_ == nullptr && desc->MySqlType == mysql_column::kTimestamp)
      timestamp_ = field;
  }
  // `quiet_` is read when the hook fires, not when it is installed.
  records.BeforeAppend = [this](const std::uint8_t* record, const std::uint8_t*) {
    if (!quiet_) BeforeAppend(record);
  };
  records.BeforeUpdate = [this](const std::uint8_t* record, const std::uint8_t* old_record) {
    if (!quiet_) BeforeUpdate(record, old_record);
  };
  records.BeforeDelete = [this](const std::uint8_t* record, const std::uint8_t*) {
    if (!quiet_) BeforeDelete(record);
  };
}

void TMyDataSetService::CursorClosed() {
  generator_.Forget();
  updater_.Forget();
  updating_table_.reset();
  identity_ = timestamp_ = nullptr;
  data_fields_.clear();
  key_fields_.clear();
  // Makes the next KeyFields call work the keys out again.
  keys_computed_ = false;
}

// Order: the dataset's KeyFields list, then the identity field, then the updating table's key
// parts. When any part belongs to the primary key, parts of other keys are dropped. Example: "id;
// code;" gives id and code, since spaces are trimmed and empty entries skipped. The result, even
// an empty one, is kept until the cursor closes.
const std::vector<TField*>& TMyDataSetService::KeyFields() {
  if (keys_computed_) return key_fields_;
  key_fields_.clear();
  if (!dataset_.KeyFields.empty()) {
    std::string_view names = dataset_.KeyFields;
    while (!names.empty()) {
      const size_t semi = names.find(';');
      std::string_view name = names.substr(0, semi);
      while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
      while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
      if (!name.empty()) key_fields_.push_back(&dataset_.FieldByName(name));
      names = semi == std::string_view::npos ? std::string_view() : names.substr(semi + 1);
    }
  } else if (identity_ != nullptr) {
    key_fields_.push_back(identity_);
  } else if (const TMySqlTableInfo* table = UpdatingTable()) {
    bool primary = false;
    for (TField* field : data_fields_) {
      const TMySQLFieldDesc* desc = MyDesc(*field);
      if (desc == nullptr || !BelongsTo(*desc, *table) || !desc->IsKeyPart) continue;
      key_fields_.push_back(field);
      primary = primary || desc->IsPrimaryKey;
    }
    if (primary)
      std::erase_if(key_fields_, [](TField* field) {
        const TMySQLFieldDesc* desc = MyDesc(*field);
        return desc == nullptr || !desc->IsPrimaryKey;
      });
  }
  keys_computed_ = true;
  return key_fields_;
}

double TMyDataSetService::MaxTimestamp() const {
  const TMySqlTableInfo* table = UpdatingTable();
  // Without an updating table the maximum is 0.
  return table != nullptr ? table->MaxTimestamp : 0;
}

void TMyDataSetService::NoteTimestamps(const std::uint8_t* record) {
  TMySQLRecordset* records = dataset_.RecordSet();
  if (!updating_table_ || records == nullptr || record == nullptr) return;
  if (*updating_table_ < records->Tables().size())
    records->NoteTimestamp(records->Tables()[*updating_table_], record);
}

// ---------------------------------------------------------------------------------------------
// Posting

void TMyDataSetService::BeforeAppend(const std::uint8_t* record) {
  updater_.PerformSQL(stInsert, record, nullptr);
  std::uint8_t* edit = dataset_.EditRecord();
  // An id of 0 means the server generated none.
  const std::uint64_t id = updater_.LastInsertId();
  if (id != 0) {
    dataset_.last_insert_id_ = id;
    // The identity field takes the server's value even when it is read-only.
    if (identity_ != nullptr && edit != nullptr)
      dataset_.Records()->SetInteger(edit, *identity_->Desc(), static_cast<std::int64_t>(id));
  }
  if (dataset_.RefreshOptions.AfterInsert && edit != nullptr)
    updater_.PerformSQL(stRefresh, edit, nullptr, edit);
  NoteTimestamps(edit);
}

void TMyDataSetService::BeforeUpdate(const std::uint8_t* record, const std::uint8_t* old_record) {
  updater_.PerformSQL(stUpdate, record, old_record);
  std::uint8_t* edit = dataset_.EditRecord();
  if (dataset_.RefreshOptions.AfterUpdate && edit != nullptr)
    updater_.PerformSQL(stRefresh, edit, nullptr, edit);
  NoteTimestamps(edit);
}

void TMyDataSetService::BeforeDelete(const std::uint8_t* record) {
  // A delete has only the stored row, so it serves as both record and old record.
  updater_.PerformSQL(stDelete, record, record);
}

// ---------------------------------------------------------------------------------------------
// Refreshing

void TMyDataSetService::RefreshRecord() {
  dataset_.CheckActive();
  TMemRecords& records = *dataset_.Records();
  // An empty buffer has nothing to refresh.
  if (records.Current() == nullptr) return;
  std::uint8_t* target = dataset_.EditRecord();
  // Refreshes the edit buffer while editing; otherwise it refreshes the current buffered row.
  if (target == nullptr) target = records.Current()->Record();
  updater_.PerformSQL(stRefresh, target, nullptr, target);
  NoteTimestamps(target);
  dataset_.DataEvent(deRecordChange);
}

std::string TMyDataSetService::KeyFieldNames() {
  std::string names;
  for (TField* field : KeyFields()) {
    if (!names.empty()) names += ";";
    names += field->FieldName;
  }
  return names;
}

std::vector<TVariant> TMyDataSetService::KeyValues(const std::uint8_t* record) {
  std::vector<TVariant> values;
  for (TField* field : KeyFields())
    values.push_back(dataset_.Records()->GetValue(record, *field->Desc()));
  return values;
}

void TMyDataSetService::RefreshQuick(bool check_deleted) {
  dataset_.CheckActive();
  dataset_.Fire(dataset_.BeforeRefresh);
  // BeforeRefresh fires before these checks. When there is no updating table the method returns
  // without firing AfterRefresh.
  if (KeyFields().empty()) dataset_.RaiseError("Unique keyfields required");
  dataset_.CheckBrowseMode();
  if (!updating_table_) return;
  if (timestamp_ == nullptr) dataset_.RaiseError("Timestamp field required");

  const bool strict = dataset_.Options.StrictUpdate;
  dataset_.DisableControls();
  // The Restore guard undoes these three changes on every exit, including exceptions.
  dataset_.Options.StrictUpdate = false;
  quiet_ = true;
  struct Restore {
    TMyDataSetService& s;
    bool strict;
    ~Restore() {
      s.quiet_ = false;
      s.dataset_.Options.StrictUpdate = strict;
      s.dataset_.EnableControls();
    }
  } restore{*this, strict};

  TMemRecords& records = *dataset_.Records();
  const std::string names = KeyFieldNames();
  const bool had_row = records.Current() != nullptr;
  // Saved so the cursor can return to the same row after the buffer changes.
  const std::vector<TVariant> current_keys =
      had_row ? KeyValues(records.Current()->Record()) : std::vector<TVariant>{};
  const std::string own = dataset_.StatementText();
  const bool quote = dataset_.Options.QuoteNames;

  if (check_deleted && records.RecordCount() > 0) {
    std::vector<TUpdateSqlColumn> keys;
    for (TField* field : KeyFields()) keys.push_back({ColumnOf(*field), field->FieldName});
    TMySQLRecordset& present = updater_.OpenRows(
        stRefreshCheckDeleted, GenerateCheckDeletedSql(own, UpdatingTableName(), keys, quote));
    present.SetIndexFieldNames(names);
    TItemHeader* item = records.FirstItem();
    while (item != nullptr) {
      // The next item is read first because deleting the current item unlinks it.
      TItemHeader* next = item->Next;
      if (present.FindRecord(names, KeyValues(item->Record()), {}) == nullptr) {
        records.GotoBookmark(item);
        // `quiet_` keeps this from sending a DELETE to the server.
        records.DeleteRecord();  // from the buffer only
      }
      item = next;
    }
    present.Close();
  }

  const std::string literal = RenderLiteral(dtDateTime, TVariant(MaxTimestamp()), false,
                                            dataset_.Session().LiteralOptions());
  // Each row newer than the largest known timestamp either overwrites the buffered row with its
  // key or is inserted as a new one.
  TMySQLRecordset& changed = updater_.OpenRows(
      stRefreshQuick, GenerateQuickRefreshSql(own, ColumnOf(*timestamp_), literal, quote));
  for (const TItemHeader* row = changed.FirstItem(); row != nullptr; row = row->Next) {
    std::vector<TVariant> keys;
    for (TField* field : KeyFields())
      keys.push_back(changed.GetValue(row->Record(), changed.FieldByName(field->FieldName)));
    TItemHeader* found = records.FindRecord(names, keys, {});
    TRecordBuffer buffer = found != nullptr ? records.CopyRecord(found) : records.NewRecordBuffer();
    for (const auto& column : changed.Fields()) {
      // Columns are matched by name; a column with no buffered field of that name is ignored.
      const TFieldDesc* target = records.FindField(column->Name);
      if (target != nullptr)
        records.SetValue(buffer.Data(), *target, changed.GetValue(row->Record(), *column));
    }
    if (found != nullptr) {
      records.GotoBookmark(found);
      records.UpdateRecord(buffer);
    } else {
      records.InsertRecord(buffer, true);
    }
    NoteTimestamps(buffer.Data());
  }
  changed.Close();

  // Falls back to the first row when there was no row before or the old row is gone.
  if (!had_row || !records.Locate(names, current_keys, {})) records.First();
  dataset_.DataEvent(deDataSetChange);
  dataset_.Fire(dataset_.AfterRefresh);
}

}  // namespace zel
