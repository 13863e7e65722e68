/*
 * Builds the SQL text that posts, deletes or refreshes the current record of a MySQL dataset.
 * Generate first takes a non-blank statement text that the dataset carries itself, and
 * OwnStatement binds its parameter names to fields. Otherwise an INSERT goes through Insert, which
 * keeps the last text it built together with a key of table, quoting, option and written fields.
 * Every other kind goes through Change, which builds its WHERE part with KeyCondition. Results
 * live in last_ and insert_ and are returned by reference, so each call overwrites the earlier
 * result of its kind.
 */
#include "dataaccess/dataset_generator.h"

#include <algorithm>
#include <cstring>

#include "dataaccess/dataset_service.h"
#include "datacore/db_error.h"
#include "datacore/sql_param_scan.h"
#include "mysql/session/recordset.h"
#include "mysql/wire/column_types.h"
#include "platform/ascii_case.h"

namespace zel {
namespace {

constexpr const char* kNoUpdatingTable = "Table for updating is not defined";

}  // namespace

// Returns the address of the dataset's member, not a copy; any other type, such as the quick and
// check-deleted refresh kinds, gets nullptr and so always goes to generation.
const std::string* TMySQLGenerator::OwnText(const TCustomMyDataSet& ds, TStatementType type) {
  switch (type) {
    case stInsert: return &ds.SQLInsert;
    case stUpdate: return &ds.SQLUpdate;
    case stDelete: return &ds.SQLDelete;
    case stRefresh: return &ds.SQLRefresh;
    default: return nullptr;
  }
}

// Example: in an UPDATE, ":Old_Price" with a field Price becomes a parameter named "Old_Price"
// bound to Price with the old flag set; in an INSERT the same marker binds Price without the flag.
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
    // The size must be strictly greater, so a bare "Old_" is never stripped to an empty field
    // name.
    const bool old = field_name.size() > kOld.size() &&
                     SameTextIgnoreCase(field_name.substr(0, kOld.size()), kOld);
    if (old) field_name.remove_prefix(kOld.size());
    // The stripped name is tried first: with both Price and Old_Price fields, ":Old_Price" binds
    // Price's stored value.
    if (ds.FindField(field_name) != nullptr) {
      out.Params.push_back({name, std::string(field_name), old && has_old});
    } else if (old && ds.FindField(name) != nullptr) {
      out.Params.push_back({name, name, false});  // a field whose own name begins with "Old_"
    }
    // Any other name is one of the dataset's own parameters.
  }
  return out;
}

// Falls back in order: the key fields, then the identity field, then every non-blob data field, so
// a row can be matched by all its comparable values. Each key carries whether its field is null in
// `values`.
std::vector<TUpdateSqlKey> TMySQLGenerator::KeyCondition(const std::uint8_t* values) const {
  TMyDataSetService& s = service_;
  std::vector<TField*> fields = s.KeyFields();
  if (fields.empty() && s.IdentityField() != nullptr) fields.push_back(s.IdentityField());
  if (fields.empty())
    for (TField* field : s.DataFields())
      if (!field->IsBlob()) fields.push_back(field);
  // Raises only when there are no key fields, no identity field and no data field other than a
  // blob.
  if (fields.empty()) s.DataSet().RaiseError("Key fields not found");
  std::vector<TUpdateSqlKey> keys;
  for (TField* field : fields)
    keys.push_back({TMyDataSetService::ColumnOf(*field), field->FieldName,
                    TMemRecords::GetNull(values, *field->Desc())});
  return keys;
}

// The serial counter is kept, so a text built after forgetting still gets a new serial.
void TMySQLGenerator::Forget() {
  insert_key_.reset();
  insert_ = {};
  last_ = {};
}

// Requires `insert_key_` to be set. Example: null bytes at offsets 10, 11 and 12 give a span of 3
// bytes from 10. A record whose three bytes equal the last ones matches at once; otherwise each
// field is checked. Bytes in the span that are not null bytes only make the quick test stricter,
// never wrong.
bool TMySQLGenerator::SameInsert(const std::uint8_t* record, const std::string& table, bool quote,
                                 bool all) {
  // The data fields and the record layout stay as they are until the cursor closes, which forgets
  // the key; the offsets kept with it are those of the same fields.
  TInsertKey& key = *insert_key_;
  // A different count of data fields means the field list changed, so the kept offsets no longer
  // apply.
  if (key.Quote != quote || key.All != all || key.Written.size() != service_.DataFields().size() ||
      key.Table != table)
    return false;
  // With UpdateAllFields every field is written whatever its null state.
  if (all) return true;
  // A record's null bytes lie together: most rows match the last one's at once.
  const std::uint8_t* const null_bytes = record + key.NullFrom;
  if (key.NullCount > 0 &&
      std::memcmp(null_bytes, key.LastNullBytes.data(), static_cast<size_t>(key.NullCount)) == 0)
    return true;
  const std::uint8_t* const written = key.Written.data();
  const int* const null_offsets = key.NullOffsets.data();
  for (size_t i = 0; i < key.Written.size(); ++i)
    if (written[i] != (record[null_offsets[i]] == 0 ? 1 : 0)) return false;
  // Stores the pattern that just matched, so following records with the same pattern take the
  // quick path.
  key.LastNullBytes.assign(null_bytes, null_bytes + key.NullCount);
  return true;
}

const TUpdateSqlText& TMySQLGenerator::Insert(const std::uint8_t* record) {
  TCustomMyDataSet& ds = service_.DataSet();
  const std::string& table = service_.UpdatingTableFullName();
  if (table.empty()) ds.RaiseError(kNoUpdatingTable);
  const bool quote = ds.Options.QuoteNames;
  const bool all = ds.Options.UpdateAllFields;
  // Rows inserted one after another mostly write the same columns: the last text then serves.
  if (insert_key_ && SameInsert(record, table, quote, all)) return insert_;
  const std::vector<TField*>& fields = service_.DataFields();
  TInsertKey key;
  key.Table = table;
  key.Quote = quote;
  key.All = all;
  key.Written.resize(fields.size());
  key.NullOffsets.resize(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    key.Written[i] = all || !TMemRecords::GetNull(record, *fields[i]->Desc()) ? 1 : 0;
    key.NullOffsets[i] = fields[i]->Desc()->NullOffset;
  }
  // With no data fields NullCount stays 0, which turns off the quick byte comparison.
  if (!fields.empty()) {
    const auto [lowest, highest] =
        std::minmax_element(key.NullOffsets.begin(), key.NullOffsets.end());
    key.NullFrom = *lowest;
    // Example: offsets 4 and 9 give NullFrom 4 and NullCount 6.
    key.NullCount = *highest - *lowest + 1;
    key.LastNullBytes.assign(record + key.NullFrom, record + key.NullFrom + key.NullCount);
  }
  std::vector<TUpdateSqlColumn> columns;
  for (size_t i = 0; i < key.Written.size(); ++i) {
    if (!key.Written[i]) continue;
    const TField& field = *service_.DataFields()[i];
    columns.push_back({TMyDataSetService::ColumnOf(field), field.FieldName});
  }
  insert_ = GenerateInsertSql(key.Table, columns, key.Quote);
  // Only a newly built text gets a new serial; a reused text keeps its own, so equal serials mean
  // the same text.
  insert_.Serial = ++insert_serial_;
  insert_key_ = key;
  return insert_;
}

const TUpdateSqlText& TMySQLGenerator::Generate(TStatementType type, const std::uint8_t* record,
                                                const std::uint8_t* old_record) {
  const TCustomMyDataSet& ds = service_.DataSet();
  // The own text is checked for an INSERT as well, which bypasses the INSERT cache; its result
  // goes to `last_`.
  if (const std::string* own = OwnText(ds, type);
      own != nullptr && !TCustomDbDataSet::IsBlankText(*own))
    return last_ = OwnStatement(*own, type);
  if (type == stInsert) return Insert(record);
  return Change(type, record, old_record);
}

const TUpdateSqlText& TMySQLGenerator::Change(TStatementType type, const std::uint8_t* record,
                                              const std::uint8_t* old_record) {
  TCustomMyDataSet& ds = service_.DataSet();
  TMemRecords& records = *ds.Records();
  const bool quote = ds.Options.QuoteNames;
  const bool all = ds.Options.UpdateAllFields;
  const std::string table = service_.UpdatingTableName();
  // A refresh may go without an updating table; it then takes the full-refresh branch below.
  if (table.empty() && type != stRefresh) ds.RaiseError(kNoUpdatingTable);
  switch (type) {
    case stUpdate: {
      std::vector<TUpdateSqlColumn> columns;
      for (TField* field : service_.DataFields()) {
        const TFieldDesc& desc = *field->Desc();
        bool changed;
        // A blob counts as changed when the record points to a different blob than the stored row,
        // or when the same blob was modified in place.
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
      // No changed column gives an empty text, meaning nothing to send.
      if (columns.empty()) return last_ = {};
      // The key comes from the stored row, so the WHERE part still finds the row when a key field
      // itself was edited.
      return last_ = GenerateUpdateSql(table, columns, KeyCondition(old_record), quote);
    }
    case stDelete: return last_ = GenerateDeleteSql(table, KeyCondition(old_record), quote);
    case stRefresh: {
      // Parameters are named when the dataset has parameters of its own or refreshes in full.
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

}  // namespace zel
