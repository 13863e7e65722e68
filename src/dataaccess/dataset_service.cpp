#include "dataaccess/dataset_service.h"

#include <algorithm>
#include <charconv>
#include <span>

#include "dataaccess/dataset_operation.h"
#include "datacore/db_error.h"
#include "datacore/sql_literals.h"
#include "datacore/sql_param_scan.h"
#include "datacore/sql_text_writer.h"
#include "mysql/session/command.h"
#include "mysql/session/connection.h"
#include "mysql/session/recordset.h"
#include "mysql/wire/column_types.h"
#include "platform/ansi_text.h"

namespace zel {
namespace {

bool IsRefreshType(TStatementType type) {
  return type == stRefresh || type == stRefreshQuick || type == stRefreshCheckDeleted ||
         type == stLock;
}

bool SameName(std::string_view a, std::string_view b) { return SameTextIgnoreCase(a, b); }

bool BelongsTo(const TMySQLFieldDesc& desc, const TMySqlTableInfo& table) {
  return !desc.TableName.empty() &&
         (SameName(desc.TableName, table.Alias) || SameName(desc.TableName, table.Name));
}

constexpr const char* kNoUpdatingTable = "Table for updating is not defined";

std::string FormatCount(const char* text, std::int64_t count) {
  std::string out(text);
  const size_t at = out.find("%d");
  return out.replace(at, 2, std::to_string(count));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The service: facts of the open cursor

TMyDataSetService::TMyDataSetService(TCustomMyDataSet& dataset)
    : dataset_(dataset), generator_(*this), updater_(*this) {}

TMyDataSetService::~TMyDataSetService() = default;

const TMySQLFieldDesc* TMyDataSetService::MyDesc(const TField& field) {
  return dynamic_cast<const TMySQLFieldDesc*>(field.Desc());
}

std::string TMyDataSetService::ColumnOf(const TField& field) {
  const TFieldDesc* desc = field.Desc();
  if (desc == nullptr) return field.FieldName;
  return desc->ActualName.empty() ? desc->Name : desc->ActualName;
}

const TMySqlTableInfo* TMyDataSetService::UpdatingTable() const {
  if (!updating_table_ || dataset_.RecordSet() == nullptr) return nullptr;
  const auto& tables = dataset_.RecordSet()->Tables();
  return *updating_table_ < tables.size() ? &tables[*updating_table_] : nullptr;
}

const std::string& TMyDataSetService::UpdatingTableFullName() const {
  static const std::string kNone;
  const TMySqlTableInfo* table = UpdatingTable();
  return table == nullptr ? kNone : table->FullName.empty() ? table->Name : table->FullName;
}

std::string TMyDataSetService::UpdatingTableName() const { return UpdatingTableFullName(); }

std::string TMyDataSetService::UpdatingTableAlias() const {
  const TMySqlTableInfo* table = UpdatingTable();
  if (table == nullptr || table->Alias.empty() || SameName(table->Alias, table->Name)) return {};
  return table->Alias;
}

void TMyDataSetService::CursorOpened() {
  CursorClosed();
  TMySQLRecordset& records = *dataset_.RecordSet();
  const auto& tables = records.Tables();
  if (!dataset_.UpdatingTable.empty()) {
    for (size_t i = 0; i < tables.size() && !updating_table_; ++i)
      if (SameName(tables[i].Name, dataset_.UpdatingTable)) updating_table_ = i;
    for (size_t i = 0; i < tables.size() && !updating_table_; ++i)
      if (SameName(tables[i].Alias, dataset_.UpdatingTable)) updating_table_ = i;
    if (!updating_table_)
      dataset_.RaiseError("Wrong UpdatingTable value - table " + dataset_.UpdatingTable +
                          " is unknown");
  } else if (!tables.empty()) {
    updating_table_ = 0;
  }
  const TMySqlTableInfo* table = UpdatingTable();
  for (TField* field : dataset_.FieldList()) {
    const TMySQLFieldDesc* desc = MyDesc(*field);
    if (field->FieldKind != fkData || desc == nullptr) continue;
    if (dataset_.Options.FieldsOrigin && !desc->TableName.empty())
      field->Origin = desc->TableName + "." + ColumnOf(*field);
    const bool own_table = table != nullptr && BelongsTo(*desc, *table);
    const bool no_table = desc->TableName.empty() && !dataset_.Options.SetFieldsReadOnly;
    if (desc->ReadOnly || !(own_table || no_table)) continue;
    data_fields_.push_back(field);
    if (own_table && identity_ == nullptr && desc->IsAutoIncrement) identity_ = field;
    if (own_table && timestamp_ == nullptr && desc->MySqlType == mysql_column::kTimestamp)
      timestamp_ = field;
  }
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
  keys_computed_ = false;
}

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
  updater_.PerformSQL(stDelete, record, record);
}

// ---------------------------------------------------------------------------------------------
// Refreshing

void TMyDataSetService::RefreshRecord() {
  dataset_.CheckActive();
  TMemRecords& records = *dataset_.Records();
  if (records.Current() == nullptr) return;
  std::uint8_t* target = dataset_.EditRecord();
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
  if (KeyFields().empty()) dataset_.RaiseError("Unique keyfields required");
  dataset_.CheckBrowseMode();
  if (!updating_table_) return;
  if (timestamp_ == nullptr) dataset_.RaiseError("Timestamp field required");

  const bool strict = dataset_.Options.StrictUpdate;
  dataset_.DisableControls();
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
      TItemHeader* next = item->Next;
      if (present.FindRecord(names, KeyValues(item->Record()), {}) == nullptr) {
        records.GotoBookmark(item);
        records.DeleteRecord();  // from the buffer only
      }
      item = next;
    }
    present.Close();
  }

  const std::string literal = RenderLiteral(dtDateTime, TVariant(MaxTimestamp()), false,
                                            dataset_.Session().LiteralOptions());
  TMySQLRecordset& changed = updater_.OpenRows(
      stRefreshQuick, GenerateQuickRefreshSql(own, ColumnOf(*timestamp_), literal, quote));
  for (const TItemHeader* row = changed.FirstItem(); row != nullptr; row = row->Next) {
    std::vector<TVariant> keys;
    for (TField* field : KeyFields())
      keys.push_back(changed.GetValue(row->Record(), changed.FieldByName(field->FieldName)));
    TItemHeader* found = records.FindRecord(names, keys, {});
    TRecordBuffer buffer = found != nullptr ? records.CopyRecord(found) : records.NewRecordBuffer();
    for (const auto& column : changed.Fields()) {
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

  if (!had_row || !records.Locate(names, current_keys, {})) records.First();
  dataset_.DataEvent(deDataSetChange);
  dataset_.Fire(dataset_.AfterRefresh);
}

// ---------------------------------------------------------------------------------------------
// The generator

const std::string* TMySQLGenerator::OwnText(const TCustomMyDataSet& ds, TStatementType type) {
  switch (type) {
    case stInsert: return &ds.SQLInsert;
    case stUpdate: return &ds.SQLUpdate;
    case stDelete: return &ds.SQLDelete;
    case stRefresh: return &ds.SQLRefresh;
    default: return nullptr;
  }
}

TUpdateSqlText TMySQLGenerator::OwnStatement(const std::string& text, TStatementType type) const {
  TCustomMyDataSet& ds = service_.DataSet();
  // Only an UPDATE and a DELETE have an old record; elsewhere "Old_" names the current value.
  const bool has_old = type == stUpdate || type == stDelete;
  TUpdateSqlText out;
  out.Text = text;
  out.Named = true;
  constexpr std::string_view kOld = "Old_";
  for (const std::string& name : ScanParameters(text).Names) {
    std::string_view field_name = name;
    const bool old =
        field_name.size() > kOld.size() && SameName(field_name.substr(0, kOld.size()), kOld);
    if (old) field_name.remove_prefix(kOld.size());
    if (ds.FindField(field_name) != nullptr) {
      out.Params.push_back({name, std::string(field_name), old && has_old});
    } else if (old && ds.FindField(name) != nullptr) {
      out.Params.push_back({name, name, false});  // a field whose own name begins with "Old_"
    }
    // Any other name is one of the dataset's own parameters.
  }
  return out;
}

std::vector<TUpdateSqlKey> TMySQLGenerator::KeyCondition(const std::uint8_t* values) const {
  TMyDataSetService& s = service_;
  std::vector<TField*> fields = s.KeyFields();
  if (fields.empty() && s.IdentityField() != nullptr) fields.push_back(s.IdentityField());
  if (fields.empty())
    for (TField* field : s.DataFields())
      if (!field->IsBlob()) fields.push_back(field);
  if (fields.empty()) s.DataSet().RaiseError("Key fields not found");
  std::vector<TUpdateSqlKey> keys;
  for (TField* field : fields)
    keys.push_back({TMyDataSetService::ColumnOf(*field), field->FieldName,
                    TMemRecords::GetNull(values, *field->Desc())});
  return keys;
}

void TMySQLGenerator::Forget() {
  insert_key_.reset();
  insert_ = {};
  last_ = {};
}

const TUpdateSqlText& TMySQLGenerator::Insert(const std::uint8_t* record) {
  TCustomMyDataSet& ds = service_.DataSet();
  const std::string& table = service_.UpdatingTableFullName();
  if (table.empty()) ds.RaiseError(kNoUpdatingTable);
  const bool quote = ds.Options.QuoteNames;
  const bool all = ds.Options.UpdateAllFields;
  const std::vector<TField*>& fields = service_.DataFields();
  const auto written = [&](size_t i) -> std::uint8_t {
    return all || !TMemRecords::GetNull(record, *fields[i]->Desc()) ? 1 : 0;
  };
  // Rows inserted one after another mostly write the same columns: the last text then serves.
  if (insert_key_ && insert_key_->Quote == quote && insert_key_->Written.size() == fields.size() &&
      insert_key_->Table == table) {
    bool same = true;
    for (size_t i = 0; same && i < fields.size(); ++i) same = insert_key_->Written[i] == written(i);
    if (same) return insert_;
  }
  TInsertKey key;
  key.Table = table;
  key.Quote = quote;
  key.Written.resize(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) key.Written[i] = written(i);
  std::vector<TUpdateSqlColumn> columns;
  for (size_t i = 0; i < key.Written.size(); ++i) {
    if (!key.Written[i]) continue;
    const TField& field = *service_.DataFields()[i];
    columns.push_back({TMyDataSetService::ColumnOf(field), field.FieldName});
  }
  insert_ = GenerateInsertSql(key.Table, columns, key.Quote);
  insert_.Serial = ++insert_serial_;
  insert_key_ = key;
  return insert_;
}

const TUpdateSqlText& TMySQLGenerator::Generate(TStatementType type, const std::uint8_t* record,
                                                const std::uint8_t* old_record) {
  TCustomMyDataSet& ds = service_.DataSet();
  TMemRecords& records = *ds.Records();
  const bool quote = ds.Options.QuoteNames;
  const bool all = ds.Options.UpdateAllFields;
  if (const std::string* own = OwnText(ds, type);
      own != nullptr && !TCustomDbDataSet::IsBlankText(*own))
    return last_ = OwnStatement(*own, type);
  if (type == stInsert) return Insert(record);
  const std::string table = service_.UpdatingTableName();
  if (table.empty() && type != stRefresh) ds.RaiseError(kNoUpdatingTable);
  switch (type) {
    case stUpdate: {
      std::vector<TUpdateSqlColumn> columns;
      for (TField* field : service_.DataFields()) {
        const TFieldDesc& desc = *field->Desc();
        bool changed;
        if (IsBlobType(desc.DataType)) {
          const TBlob* blob = records.GetBlob(record, desc);
          changed =
              blob != records.GetBlob(old_record, desc) || (blob != nullptr && blob->Modified());
        } else {
          changed = records.GetValue(record, desc) != records.GetValue(old_record, desc);
        }
        if (all || changed)
          columns.push_back({TMyDataSetService::ColumnOf(*field), field->FieldName});
      }
      if (columns.empty()) return last_ = {};
      return last_ = GenerateUpdateSql(table, columns, KeyCondition(old_record), quote);
    }
    case stDelete: return last_ = GenerateDeleteSql(table, KeyCondition(old_record), quote);
    case stRefresh: {
      const bool named = ds.Params().Count() > 0 || ds.Options.FullRefresh;
      if (ds.Options.FullRefresh || ds.ReadOnly || table.empty())
        return last_ = GenerateFullRefreshSql(ds.StatementText(), KeyCondition(record), quote);
      std::vector<TRefreshItem> items;
      std::vector<TField*> fields = service_.DataFields();
      if (fields.empty()) fields = service_.KeyFields();
      for (TField* field : fields)
        items.push_back({TMyDataSetService::ColumnOf(*field), field->Desc()->FieldNo - 1});
      return last_ = GenerateRefreshSql(table, service_.UpdatingTableAlias(), items,
                                        KeyCondition(record), named, quote);
    }
    default: ds.RaiseError("Statement type is not supported");
  }
}

// ---------------------------------------------------------------------------------------------
// The updater

struct TUpdateObject {
  std::unique_ptr<TMySQLCommand> Command;
  std::unique_ptr<TMySQLRecordset> Records;
};

TMyDataSetUpdater::TMyDataSetUpdater(TMyDataSetService& service) : service_(service) {}
TMyDataSetUpdater::~TMyDataSetUpdater() = default;

void TMyDataSetUpdater::Forget() {
  params_.Clear();
  param_fields_.clear();
  literal_fields_ = false;
  direct_serial_ = 0;
}

TUpdateObject& TMyDataSetUpdater::Object(TStatementType type) {
  const auto index = static_cast<size_t>(type);
  if (objects_.size() <= index) objects_.resize(index + 1);
  TCustomMyDataSet& ds = service_.DataSet();
  TMySQLConnection& session = ds.Session();
  auto& object = objects_[index];
  if (!object) {
    object = std::make_unique<TUpdateObject>();
    object->Command = std::make_unique<TMySQLCommand>(session);
    object->Records = std::make_unique<TMySQLRecordset>(*object->Command);
  }
  object->Command->SetConnection(session);
  if (object->Command->Component != ds.Name) object->Command->Component = ds.Name;
  object->Command->CommandTimeout = ds.CommandTimeout;
  object->Command->BeforeExecute = ds.OnStatement;
  TMySQLRecordset& records = *object->Records;
  ApplyRecordSetOptions(ds.Options, records);
  records.FetchAll = true;
  records.EnableEmptyStrings = true;
  records.FieldOptions.FlatBuffers = true;
  records.FieldOptions.LongStrings = IsRefreshType(type) ? ds.Options.LongStrings : true;
  return *object;
}

TMySQLRecordset& TMyDataSetUpdater::OpenRows(TStatementType type, const std::string& text) {
  TCustomMyDataSet& ds = service_.DataSet();
  // The dataset's own parameters keep their values in its own statement.
  TScannedSql scanned = ScanParameters(text);
  Forget();
  for (const std::string& name : scanned.Names) {
    const TDbParam* own = ds.Params().FindParam(name);
    params_.Add(own != nullptr ? *own : TDbParam(name));
  }
  TMySQLRecordset* records = nullptr;
  RunDataSetOperation(ds, clRefresh, [&](TDataSetOperation&) {
    TUpdateObject& object = Object(type);
    object.Command->SetSQL(scanned.Text);
    object.Command->SetParamPositions(scanned.Placeholders);
    object.Command->Params = BindParams(params_);
    object.Records->Open();
    records = object.Records.get();
  });
  return *records;
}

// Fills one parameter from a field of the new or the old record (no field: an unknown, null value).
void TMyDataSetUpdater::FillParam(TDbParam& param, const TField* field,
                                  const std::uint8_t* values) {
  param.ParamType = TParamType::ptInput;
  param.Size = 0;
  param.Bound = true;
  if (field != nullptr) {
    param.DataType = FieldTypeOfDataType(field->Desc()->DataType);
    param.Value = service_.DataSet().Records()->GetValue(values, *field->Desc());
  } else {
    param.DataType = TFieldType::ftUnknown;
    param.Value = TVariant();
  }
}

const TField* TMyDataSetUpdater::FieldOf(const TUpdateSqlParam& param) const {
  const TField* field = service_.DataSet().FindField(param.FieldName);
  return field != nullptr && field->Desc() != nullptr ? field : nullptr;
}

void TMyDataSetUpdater::BindNamedMarkers(const TUpdateSqlText& sql, const std::uint8_t* record,
                                         const std::uint8_t* old_record, TScannedSql& scanned) {
  // Named markers: the ordinary scan finds them together with the dataset's own parameters.
  TCustomMyDataSet& ds = service_.DataSet();
  Forget();
  scanned = ScanParameters(sql.Text);
  for (const std::string& name : scanned.Names) {
    auto generated = std::find_if(sql.Params.begin(), sql.Params.end(),
                                  [&](const TUpdateSqlParam& p) { return SameName(p.Name, name); });
    const TDbParam* own = ds.Params().FindParam(name);
    if (generated != sql.Params.end())
      FillParam(params_.Add(TDbParam(generated->Name)), FieldOf(*generated),
                generated->Old ? old_record : record);
    else
      params_.Add(own != nullptr ? *own : TDbParam(name));
  }
}

void TMyDataSetUpdater::MapGeneratedMarkers(const TUpdateSqlText& sql) {
  // The same markers as the last statement (a run of appends): the same parameters and fields.
  const bool same =
      params_.Count() == static_cast<int>(sql.Params.size()) &&
      param_fields_.size() == sql.Params.size() &&
      std::equal(sql.Params.begin(), sql.Params.end(), params_.begin(),
                 [](const TUpdateSqlParam& p, const TDbParam& q) { return p.Name == q.Name; }) &&
      std::equal(sql.Params.begin(), sql.Params.end(), param_fields_.begin(),
                 [](const TUpdateSqlParam& p, const TParamField& f) {
                   return p.FieldName == f.FieldName && p.Old == f.Old;
                 });
  if (same) return;
  Forget();
  literal_fields_ = true;
  for (const TUpdateSqlParam& p : sql.Params) {
    params_.Add(TDbParam(p.Name));
    const TField* field = FieldOf(p);
    param_fields_.push_back({p.FieldName, p.Old, field});
    literal_fields_ =
        literal_fields_ && field != nullptr && TMemRecords::RendersLiteral(*field->Desc());
  }
}

void TMyDataSetUpdater::BindGeneratedMarkers(const TUpdateSqlText& sql, const std::uint8_t* record,
                                             const std::uint8_t* old_record) {
  MapGeneratedMarkers(sql);
  for (size_t i = 0; i < param_fields_.size(); ++i)
    FillParam(params_[static_cast<int>(i)], param_fields_[i].Field,
              param_fields_[i].Old ? old_record : record);
}

bool TMyDataSetUpdater::CanWriteDirectly(TStatementType type, const TUpdateSqlText& sql) {
  const TCustomMyDataSet& ds = service_.DataSet();
  if (sql.Named || IsRefreshType(type) || ds.BeforeUpdateExecute || ds.AfterUpdateExecute)
    return false;
  if (sql.Serial != 0 && sql.Serial == direct_serial_) return true;  // the text checked last time
  MapGeneratedMarkers(sql);
  if (!literal_fields_ || sql.Positions.size() != param_fields_.size()) return false;
  for (size_t i = 0; i < sql.Positions.size(); ++i) {
    const size_t at = sql.Positions[i];
    if (at >= sql.Text.size() || sql.Text[at] != '?' || (i > 0 && at <= sql.Positions[i - 1]))
      return false;
  }
  direct_serial_ = sql.Serial;
  return true;
}

void TMyDataSetUpdater::WriteDirectly(const TUpdateSqlText& sql, const std::uint8_t* record,
                                      const std::uint8_t* old_record,
                                      const TLiteralOptions& options) {
  const TMemRecords& records = *service_.DataSet().Records();
  const std::string_view text = sql.Text;
  // Read once: every append to the text could otherwise, for all the compiler knows, have moved
  // the fields and the positions.
  const std::span<const TParamField> fields(param_fields_);
  const size_t* const positions = sql.Positions.data();
  TSqlTextWriter out(text_);
  // The positions were checked against the text when it was taken for direct writing.
  const auto append_text = [&, convert = options.UseUnicode](size_t from, size_t to) {
    const std::string_view piece(text.data() + from, to - from);
    if (convert)
      out.Append(AnsiToUtf8(piece));
    else
      out.Append(piece);
  };
  size_t copied = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t at = positions[i];
    append_text(copied, at);
    const TParamField& field = fields[i];
    records.AppendLiteral(out, field.Old ? old_record : record, *field.Field->Desc(), options);
    copied = at + 1;
  }
  append_text(copied, text.size());
  out.Finish();
}

std::int64_t TMyDataSetUpdater::RefreshInto(TMySQLRecordset& result, std::uint8_t* target) {
  TCustomMyDataSet& ds = service_.DataSet();
  TMemRecords& records = *ds.Records();
  result.Open();
  const std::int64_t rows = result.RecordCount();
  if (ds.Options.StrictUpdate && rows != 1) {
    result.Close();
    ds.RaiseError(FormatCount("Refresh failed. Found %d records", rows));
  }
  if (target != nullptr && rows > 0) {
    const std::uint8_t* row = result.FirstItem()->Record();
    for (const auto& column : result.Fields()) {
      // A column named "_N" is the refresh of the cursor's field number N.
      const TFieldDesc* desc = nullptr;
      if (column->Name.size() > 1 && column->Name[0] == '_') {
        int position = -1;
        std::from_chars(column->Name.data() + 1, column->Name.data() + column->Name.size(),
                        position);
        if (position >= 0 && position < records.FieldCount())
          desc = records.Fields()[static_cast<size_t>(position)].get();
      } else {
        desc = records.FindField(column->Name);
      }
      if (desc != nullptr) records.SetValue(target, *desc, result.GetValue(row, *column));
    }
  }
  result.Close();
  return rows;
}

std::int64_t TMyDataSetUpdater::ExecuteChange(TMySQLCommand& command,
                                              const std::string* final_text) {
  TCustomMyDataSet& ds = service_.DataSet();
  if (final_text != nullptr)
    command.ExecuteText(*final_text);
  else
    command.Execute(false);
  const std::int64_t rows = command.RowsAffected();
  if (ds.Options.StrictUpdate && rows != 1)
    ds.RaiseError(FormatCount("Update failed. Found %d records", rows));
  return rows;
}

std::int64_t TMyDataSetUpdater::PerformSQL(TStatementType type, const std::uint8_t* record,
                                           const std::uint8_t* old_record, std::uint8_t* target) {
  TCustomMyDataSet& ds = service_.DataSet();
  last_insert_id_ = 0;
  const TUpdateSqlText& sql = service_.Generator().Generate(type, record, old_record);
  if (sql.Text.empty()) return -1;

  // A generated change whose parameters no event handler looks at is written straight from the
  // record: the same text as through the parameters (a stock closing posts thousands of rows).
  if (CanWriteDirectly(type, sql)) {
    std::int64_t rows = -1;
    RunDataSetOperation(ds, clApply, [&](TDataSetOperation&) {
      TMySQLCommand& command = *Object(type).Command;
      WriteDirectly(sql, record, old_record, command.Connection().LiteralOptions());
      rows = ExecuteChange(command, &text_);
      // Read while the session is still this statement's: with DisconnectedMode it closes when the
      // operation ends.
      if (type == stInsert) last_insert_id_ = command.Connection().LastInsertId();
    });
    ds.rows_affected_ = rows;
    return rows;
  }

  // New values fill VALUES and SET, old ones the "Old_" keys.
  const std::string* text = &sql.Text;
  const std::vector<size_t>* positions = &sql.Positions;
  TScannedSql scanned;
  if (sql.Named) {
    BindNamedMarkers(sql, record, old_record, scanned);
    text = &scanned.Text;
    positions = &scanned.Placeholders;
  } else {
    BindGeneratedMarkers(sql, record, old_record);
  }

  if (ds.BeforeUpdateExecute) {
    ds.BeforeUpdateExecute(ds, type, params_);
    for (const TDbParam& param : params_)
      if (param.DataType == TFieldType::ftUnknown)
        ds.RaiseError("Unknown type of parameter " + param.Name);
  }

  std::int64_t rows = -1;
  RunDataSetOperation(ds, IsRefreshType(type) ? clRefresh : clApply, [&](TDataSetOperation&) {
    TUpdateObject& object = Object(type);
    TMySQLCommand& command = *object.Command;
    if (command.SQL() != *text) command.SetSQL(*text);  // a run of appends sends the same text
    command.SetParamPositions(*positions);
    BindParams(params_, command.Params);
    rows = IsRefreshType(type) ? RefreshInto(*object.Records, target)
                               : ExecuteChange(command, nullptr);
    // Read while the session is still this statement's: with DisconnectedMode it closes when the
    // operation ends.
    if (type == stInsert) last_insert_id_ = command.Connection().LastInsertId();
  });
  ds.rows_affected_ = rows;
  if (ds.AfterUpdateExecute) ds.AfterUpdateExecute(ds, type, params_);
  return rows;
}

}  // namespace zel
