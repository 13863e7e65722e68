/*
 * Runs the statement a MySQL dataset's generator writes for a record, along one of two paths.
 * PerformSQL generates the text. CanWriteDirectly accepts a generated, non-refresh change with no
 * update handlers whose every marker is a checked '?' over a field the record buffer renders as a
 * literal, and WriteDirectly then splices the record's literals between text pieces planned once
 * per Serial. Everything else goes through PerformBound, which fills params_ from the record or
 * the dataset's parameters, lets BeforeUpdateExecute see them, and either executes the change or
 * copies a refresh's row into the target buffer. Both paths run inside RunStatement, one dataset
 * operation per statement, on a command and record set cached per statement type, and Forget
 * zeroes the serials the direct-writing caches are keyed on whenever params_ is rebuilt.
 */
#include "dataaccess/dataset_updater.h"

#include <charconv>

#include "dataaccess/dataset_operation.h"
#include "dataaccess/dataset_service.h"
#include "datacore/db_error.h"
#include "datacore/mem_records_literals.h"
#include "datacore/sql_literals.h"
#include "datacore/sql_param_scan.h"
#include "datacore/sql_text_writer.h"
#include "mysql/session/command.h"
#include "mysql/session/connection.h"
#include "mysql/session/recordset.h"
#include "mysql/wire/column_types.h"
#include "platform/ansi_text.h"
#include "platform/ascii_case.h"

namespace zel {
namespace {

// Statement types that read a row rather than change one: they always go through the parameters,
// run as a refresh operation and follow the dataset's LongStrings option.
bool IsRefreshType(TStatementType type) {
  return type == stRefresh || type == stRefreshQuick || type == stRefreshCheckDeleted ||
         type == stLock;
}

// Puts the count in place of the first "%d": ("Found %d records", 3) gives "Found 3 records";
// every text passed here contains "%d".
std::string FormatCount(const char* text, std::int64_t count) {
  std::string out(text);
  const size_t at = out.find("%d");
  return out.replace(at, 2, std::to_string(count));
}

}  // namespace

// Records is built over Command, and being declared after it, it is destroyed before it.
struct TUpdateObject {
  std::unique_ptr<TMySQLCommand> Command;
  std::unique_ptr<TMySQLRecordset> Records;
};

TMyDataSetUpdater::TMyDataSetUpdater(TMyDataSetService& service) : service_(service) {}
TMyDataSetUpdater::~TMyDataSetUpdater() = default;

// Zeroing both serials makes the next CanWriteDirectly recheck its text and the next WriteDirectly
// replan it; needed whenever params_ is refilled for another statement.
void TMyDataSetUpdater::Forget() {
  params_.Clear();
  param_fields_.clear();
  literal_fields_ = false;
  direct_serial_ = 0;
  direct_planned_serial_ = 0;
}

// The vector is indexed by the statement type's value and grows on demand, its entries null until
// first use. Every call reapplies the dataset's current session, name, timeout and hook, since
// these can change between statements.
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
  // Copied only when there is a hook to hand on or one to drop (a change posts row after row).
  if (ds.OnStatement || object->Command->BeforeExecute)
    object->Command->BeforeExecute = ds.OnStatement;
  return *object;
}

TMySQLRecordset& TMyDataSetUpdater::RowsOf(TUpdateObject& object, TStatementType type) {
  const TCustomMyDataSet& ds = service_.DataSet();
  TMySQLRecordset& records = *object.Records;
  ApplyRecordSetOptions(ds.Options, records);
  records.FetchAll = true;
  records.EnableEmptyStrings = true;
  records.FieldOptions.FlatBuffers = true;
  // Only row-reading types follow the dataset's LongStrings; another type opened through OpenRows
  // always gets long strings.
  records.FieldOptions.LongStrings = IsRefreshType(type) ? ds.Options.LongStrings : true;
  return records;
}

TMySQLRecordset& TMyDataSetUpdater::OpenRows(TStatementType type, const std::string& text) {
  TCustomMyDataSet& ds = service_.DataSet();
  // The dataset's own parameters keep their values in its own statement.
  TScannedSql scanned = ScanParameters(text);
  // Forget after the scan, since params_ is refilled for this text; it also drops the
  // direct-writing caches, so a later generated change is remapped.
  Forget();
  for (const std::string& name : scanned.Names) {
    const TDbParam* own = ds.Params().FindParam(name);
    // A name the dataset has no parameter for gets an empty parameter of that name.
    params_.Add(own != nullptr ? *own : TDbParam(name));
  }
  TMySQLRecordset* records = nullptr;
  // Runs as a refresh operation whatever `type` is; `records` is set inside the callback and read
  // after it returns.
  RunDataSetOperation(ds, clRefresh, [&](TDataSetOperation&) {
    TUpdateObject& object = Object(type);
    object.Command->SetSQL(scanned.Text);
    object.Command->SetParamPositions(scanned.Placeholders);
    object.Command->Params = BindParams(params_);
    records = &RowsOf(object, type);
    records->Open();
  });
  return *records;
}

// Fills one parameter from a field of the new or the old record (no field: an unknown, null value).
void TMyDataSetUpdater::FillParam(TDbParam& param, const TField* field,
                                  const std::uint8_t* values) {
  param.ParamType = TParamType::ptInput;
  param.Size = 0;
  param.Bound = true;
  // Without a field the type stays ftUnknown; PerformBound raises on that only after a
  // BeforeUpdateExecute handler has had its chance to set it.
  if (field != nullptr) {
    param.DataType = FieldTypeOfDataType(field->Desc()->DataType);
    param.Value = service_.DataSet().Records()->GetValue(values, *field->Desc());
  } else {
    param.DataType = TFieldType::ftUnknown;
    param.Value = TVariant();
  }
}

// Null for an unknown field name and for a field without a descriptor alike, so FillParam treats
// both as no field.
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
  // A marker the generator defined (matched ignoring case) is filled from its field, from
  // old_record for an Old one; any other name takes a copy of the dataset's parameter of that
  // name, or an empty one.
  for (const std::string& name : scanned.Names) {
    auto generated =
        std::find_if(sql.Params.begin(), sql.Params.end(),
                     [&](const TUpdateSqlParam& p) { return SameTextIgnoreCase(p.Name, name); });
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
  // Forget also zeroes the serials, dropping any direct plan made for the previous markers.
  Forget();
  literal_fields_ = true;
  for (const TUpdateSqlParam& p : sql.Params) {
    params_.Add(TDbParam(p.Name));
    const TField* field = FieldOf(p);
    param_fields_.push_back({p.FieldName, p.Old, field});
    // Ends true only if every marker has a field the record buffer renders as a literal; one
    // marker without a field rules out direct writing.
    literal_fields_ =
        literal_fields_ && field != nullptr && TMemRecords::RendersLiteral(*field->Desc());
  }
}

void TMyDataSetUpdater::BindGeneratedMarkers(const TUpdateSqlText& sql, const std::uint8_t* record,
                                             const std::uint8_t* old_record) {
  MapGeneratedMarkers(sql);
  // Parameter i and param_fields_[i] describe the same marker, so values are filled in marker
  // order.
  for (size_t i = 0; i < param_fields_.size(); ++i)
    FillParam(params_[static_cast<int>(i)], param_fields_[i].Field,
              param_fields_[i].Old ? old_record : record);
}

bool TMyDataSetUpdater::CanWriteDirectly(TStatementType type, const TUpdateSqlText& sql) {
  const TCustomMyDataSet& ds = service_.DataSet();
  // Named texts, row-reading types and any handler that would see the parameters all force the
  // parameter path.
  if (sql.Named || IsRefreshType(type) || ds.BeforeUpdateExecute || ds.AfterUpdateExecute)
    return false;
  // A Serial of 0 never takes this shortcut, so an unnumbered text is checked every time.
  if (sql.Serial != 0 && sql.Serial == direct_serial_) return true;  // the text checked last time
  MapGeneratedMarkers(sql);
  if (!literal_fields_ || sql.Positions.size() != param_fields_.size()) return false;
  // Each position must lie inside the text, land on a '?', and exceed the previous one: "x=? AND
  // y=?" with positions 2 and 10 passes, 10 then 2 fails.
  for (size_t i = 0; i < sql.Positions.size(); ++i) {
    const size_t at = sql.Positions[i];
    if (at >= sql.Text.size() || sql.Text[at] != '?' || (i > 0 && at <= sql.Positions[i - 1]))
      return false;
  }
  direct_serial_ = sql.Serial;
  return true;
}

void TMyDataSetUpdater::PlanDirectText(const TUpdateSqlText& sql, bool convert) {
  // The positions were checked against the text when it was taken for direct writing.
  direct_steps_.clear();
  direct_text_.clear();
  size_t copied = 0;
  // The text is cut into one more piece than there are markers, each piece running from just after
  // the previous '?'. For "x=? AND y=?" at 2 and 10 the steps are "x=" (From 0, Length 2) then
  // field x, " AND y=" (2, 7) then field y, and an empty last piece (9, 0) with no field.
  for (size_t i = 0; i <= param_fields_.size(); ++i) {
    const size_t at = i < param_fields_.size() ? sql.Positions[i] : sql.Text.size();
    const std::string_view piece(sql.Text.data() + copied, at - copied);
    TDirectStep step;
    step.From = direct_text_.size();
    // Each piece is converted alone, so From and Length index the converted text; the literals are
    // not converted here.
    direct_text_ += convert ? AnsiToUtf8(piece) : std::string(piece);
    step.Length = direct_text_.size() - step.From;
    if (i < param_fields_.size()) {
      step.Field = param_fields_[i].Field;
      step.Old = param_fields_[i].Old;
    }
    direct_steps_.push_back(step);
    copied = at + 1;
  }
  // The padding lets AppendPadded copy a short piece with one fixed-size move without reading past
  // the string.
  direct_text_.append(TSqlTextWriter::kPaddedCopyBytes, '\0');
  direct_planned_serial_ = sql.Serial;
  direct_planned_utf8_ = convert;
  // A new plan may start with a different first piece, so whatever text_ begins with no longer
  // counts.
  direct_start_kept_ = false;
}

std::string_view TMyDataSetUpdater::WriteDirectly(const TUpdateSqlText& sql,
                                                  const std::uint8_t* record,
                                                  const std::uint8_t* old_record,
                                                  const TLiteralOptions& options) {
  // Replans for a text without a Serial, a different text, or a change in the session's Unicode
  // setting, since the pieces' bytes depend on it.
  if (sql.Serial == 0 || sql.Serial != direct_planned_serial_ ||
      options.UseUnicode != direct_planned_utf8_)
    PlanDirectText(sql, options.UseUnicode);
  const TMemRecords& records = *service_.DataSet().Records();
  // Read once: every append to the text could otherwise, for all the compiler knows, have moved
  // the steps and the text.
  const TDirectStep* step = direct_steps_.data();
  const TDirectStep* const end = step + direct_steps_.size();
  const char* const pieces = direct_text_.data();
  // The text up to the first literal is the same for the whole run of rows: once written, it stays
  // at the start of `text_` (an INSERT's table and column list, most of its bytes).
  TSqlTextWriter out(text_, direct_start_kept_ ? step->Length : 0);
  if (!direct_start_kept_) out.AppendPadded(pieces + step->From, step->Length);
  // Written in order: piece 0, literal 0, piece 1, literal 1, and so on to the last piece, whose
  // step has no field, so the loop ends after copying it.
  for (;;) {
    if (step->Field != nullptr)
      records.AppendLiteral(out, step->Old ? old_record : record, *step->Field->Desc(), options);
    if (++step == end) break;
    out.AppendPadded(pieces + step->From, step->Length);
  }
  direct_start_kept_ = true;
  return out.Written();
}

// Returns the row count; with several rows and no StrictUpdate only the first row is copied, and
// with none `target` is left untouched.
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
      // "_12" sets the cursor's field 12; a name such as "_x" leaves position at -1, and it is
      // skipped like an out-of-range number or a column matching no field. A bare "_" is looked up
      // by name.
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
                                              const std::string_view* final_text) {
  TCustomMyDataSet& ds = service_.DataSet();
  // A directly written text is sent as it is; otherwise the command's own SQL runs with its bound
  // parameters.
  if (final_text != nullptr)
    command.ExecuteText(*final_text);
  else
    command.Execute(false);
  const std::int64_t rows = command.RowsAffected();
  if (ds.Options.StrictUpdate && rows != 1)
    ds.RaiseError(FormatCount("Update failed. Found %d records", rows));
  return rows;
}

template <typename Run>
std::int64_t TMyDataSetUpdater::RunStatement(TStatementType type, Run run) {
  TCustomMyDataSet& ds = service_.DataSet();
  std::int64_t rows = -1;
  // The cause tells a connection-lost handler what was interrupted. Object is fetched inside the
  // callback, so the command is bound to the session the dataset has when it runs.
  RunDataSetOperation(ds, IsRefreshType(type) ? clRefresh : clApply, [&](TDataSetOperation&) {
    TUpdateObject& object = Object(type);
    rows = run(object);
    // Read while the session is still this statement's: with DisconnectedMode it closes when the
    // operation ends.
    if (type == stInsert) last_insert_id_ = object.Command->Connection().LastInsertId();
  });
  // Stored only once the operation has returned normally.
  ds.rows_affected_ = rows;
  return rows;
}

std::int64_t TMyDataSetUpdater::PerformSQL(TStatementType type, const std::uint8_t* record,
                                           const std::uint8_t* old_record, std::uint8_t* target) {
  // Reset first, so any other statement type, or a statement that is not sent, reports 0.
  last_insert_id_ = 0;
  const TUpdateSqlText& sql = service_.Generator().Generate(type, record, old_record);
  // An empty text means nothing to send, such as an edit that changed no data field;
  // rows_affected_ is left as it was.
  if (sql.Text.empty()) return -1;

  // A generated change whose parameters no event handler looks at is written straight from the
  // record: the same text as through the parameters (a stock closing posts thousands of rows).
  if (CanWriteDirectly(type, sql)) {
    return RunStatement(type, [&](TUpdateObject& object) {
      TMySQLCommand& command = *object.Command;
      const std::string_view text =
          WriteDirectly(sql, record, old_record, command.Connection().LiteralOptions());
      return ExecuteChange(command, &text);
    });
  }
  return PerformBound(type, sql, record, old_record, target);
}

std::int64_t TMyDataSetUpdater::PerformBound(TStatementType type, const TUpdateSqlText& sql,
                                             const std::uint8_t* record,
                                             const std::uint8_t* old_record, std::uint8_t* target) {
  TCustomMyDataSet& ds = service_.DataSet();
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

  // The handler may retype or revalue params_; only parameters still ftUnknown after it raise, and
  // without a handler they are not checked.
  if (ds.BeforeUpdateExecute) {
    ds.BeforeUpdateExecute(ds, type, params_);
    for (const TDbParam& param : params_)
      if (param.DataType == TFieldType::ftUnknown)
        ds.RaiseError("Unknown type of parameter " + param.Name);
  }

  const std::int64_t rows = RunStatement(type, [&](TUpdateObject& object) {
    TMySQLCommand& command = *object.Command;
    if (command.SQL() != *text) command.SetSQL(*text);  // a run of appends sends the same text
    command.SetParamPositions(*positions);
    // Rebound on every call, since the values change per record even when the text and positions
    // are reused.
    BindParams(params_, command.Params);
    return IsRefreshType(type) ? RefreshInto(RowsOf(object, type), target)
                               : ExecuteChange(command, nullptr);
  });
  // Reached only when the statement returned normally, with the parameters the handler before it
  // saw.
  if (ds.AfterUpdateExecute) ds.AfterUpdateExecute(ds, type, params_);
  return rows;
}

}  // namespace zel
