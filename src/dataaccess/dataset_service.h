// The data-set service of a MySQL dataset: what the open cursor tells about updating (the updating
// table, the identity and TIMESTAMP fields, the data and key fields), the SQL generator that writes
// each statement for the current record, and the updater that runs it and checks its outcome.
//
// The text of a statement is the dataset's own `SQLInsert`, `SQLUpdate`, `SQLDelete` or
// `SQLRefresh` when set (":name" markers filled from the like-named fields, ":Old_name" from the
// stored row, any other name from the dataset's parameters), else the generated one.
//
// Posting in insert state runs an INSERT of the non-null data fields and copies the server's insert
// id into the identity field; in edit state an UPDATE of the changed data fields (none changed:
// nothing is sent); Delete a DELETE. With `StrictUpdate` a count of touched rows other than 1
// raises "Update failed. Found %d records" (refresh: "Refresh failed. Found %d records"). Other
// errors: "Key fields not found", "Unique keyfields required", "Timestamp field required", "Wrong
// UpdatingTable value - table %s is unknown", "Unknown type of parameter %s"; server errors as
// EMyError naming the dataset. A failing statement leaves the dataset and its buffer unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataaccess/dataset_db.h"
#include "dataaccess/update_sql.h"
#include "datacore/db_params.h"

namespace zel {

class TMySQLFieldDesc;
struct TMySqlTableInfo;
struct TScannedSql;
struct TLiteralOptions;

class TMySQLGenerator {
 public:
  explicit TMySQLGenerator(TMyDataSetService& service) : service_(service) {}

  // The statement of `type` for `record` (the new values) and `old_record` (the stored row; nullptr
  // for an insert), valid until the next call or `Forget`. An empty text means nothing to send.
  const TUpdateSqlText& Generate(TStatementType type, const std::uint8_t* record,
                                 const std::uint8_t* old_record);
  // Drops the statement kept from the last call (the cursor's fields changed).
  void Forget();

 private:
  std::vector<TUpdateSqlKey> KeyCondition(const std::uint8_t* values) const;
  // The dataset's own text for `type` (`SQLInsert`, `SQLUpdate`, `SQLDelete`, `SQLRefresh`), or
  // nullptr for a type that has none.
  static const std::string* OwnText(const TCustomMyDataSet& ds, TStatementType type);
  // An own text with its ":name" markers: a field's name takes the field's new value, "Old_" + a
  // field's name its stored value (the current one outside UPDATE and DELETE); other names are the
  // dataset's own parameters.
  TUpdateSqlText OwnStatement(const std::string& text, TStatementType type) const;
  const TUpdateSqlText& Insert(const std::uint8_t* record);

  TMyDataSetService& service_;
  TUpdateSqlText last_;
  // An INSERT depends only on the table, the quoting and which data fields it writes: a run of
  // appends with the same fields set (the stock closing writes thousands) reuses the text built
  // for the first.
  struct TInsertKey {
    std::string Table;
    bool Quote = false;
    std::vector<std::uint8_t> Written;  // per data field: 1 when the INSERT writes it
  };
  std::optional<TInsertKey> insert_key_;
  TUpdateSqlText insert_;
  std::uint64_t insert_serial_ = 0;  // the Serial given to the last INSERT text built
};

// One statement type's command and record set, kept for the life of the dataset.
struct TUpdateObject;

class TMyDataSetUpdater {
 public:
  explicit TMyDataSetUpdater(TMyDataSetService& service);
  ~TMyDataSetUpdater();

  // Builds, fills and runs the statement of `type`; returns the rows touched or returned (-1 when
  // nothing was sent). For a refresh the returned values are copied into `target`.
  std::int64_t PerformSQL(TStatementType type, const std::uint8_t* record,
                          const std::uint8_t* old_record, std::uint8_t* target = nullptr);
  // Runs a row-returning statement text and gives its record set (open, every row read).
  TMySQLRecordset& OpenRows(TStatementType type, const std::string& text);
  // The parameters of the last statement run. A generated INSERT, UPDATE or DELETE of a dataset
  // without BeforeUpdateExecute and AfterUpdateExecute handlers is written straight from the
  // record: its parameters keep their names but no values.
  TDbParams& Params() { return params_; }
  // The server's insert id after the last INSERT that PerformSQL ran (0 after any other).
  std::uint64_t LastInsertId() const { return last_insert_id_; }
  // Drops the parameters and the fields they were filled from (the cursor's fields changed).
  void Forget();

 private:
  TUpdateObject& Object(TStatementType type);
  // The pieces of PerformSQL: filling the parameters of a generated or a named statement, then
  // running it as a refresh (values copied into the target record) or as a change.
  void FillParam(TDbParam& param, const TField* field, const std::uint8_t* values);
  const TField* FieldOf(const TUpdateSqlParam& param) const;
  void BindNamedMarkers(const TUpdateSqlText& sql, const std::uint8_t* record,
                        const std::uint8_t* old_record, TScannedSql& scanned);
  // Keeps one parameter and the field that fills it per marker of a generated statement.
  void MapGeneratedMarkers(const TUpdateSqlText& sql);
  void BindGeneratedMarkers(const TUpdateSqlText& sql, const std::uint8_t* record,
                            const std::uint8_t* old_record);
  // True when the statement can be written straight from the record (WriteDirectly): a generated
  // change, no event handler that sees the parameters, every marker's field of a type the record
  // buffer writes as a literal.
  bool CanWriteDirectly(TStatementType type, const TUpdateSqlText& sql);
  // The final text of the statement into `text_`: the literals of the records' values in place of
  // the markers.
  void WriteDirectly(const TUpdateSqlText& sql, const std::uint8_t* record,
                     const std::uint8_t* old_record, const TLiteralOptions& options);
  std::int64_t RefreshInto(TMySQLRecordset& result, std::uint8_t* target);
  // Runs the statement's command (`final_text`: a text written directly) and checks the count.
  std::int64_t ExecuteChange(TMySQLCommand& command, const std::string* final_text);
  TMyDataSetService& service_;
  std::vector<std::unique_ptr<TUpdateObject>> objects_;
  TDbParams params_;
  // For a generated statement's markers: the field that fills each parameter (nullptr: none).
  struct TParamField {
    std::string FieldName;
    bool Old = false;
    const TField* Field = nullptr;
  };
  std::vector<TParamField> param_fields_;
  std::uint64_t last_insert_id_ = 0;
  bool literal_fields_ = false;      // every field of param_fields_ is written directly
  std::uint64_t direct_serial_ = 0;  // Serial of the text last found writable directly
  std::string text_;                 // the last text written directly (its storage reused)
};

class TMyDataSetService {
 public:
  explicit TMyDataSetService(TCustomMyDataSet& dataset);
  ~TMyDataSetService();

  TCustomMyDataSet& DataSet() const { return dataset_; }
  TMySQLGenerator& Generator() { return generator_; }
  TMyDataSetUpdater& Updater() { return updater_; }

  // Computes the per-cursor facts after open (and hooks the buffer's callbacks); forgets at close.
  void CursorOpened();
  void CursorClosed();

  // Index of the updating table in the record set's table list; nullopt when none.
  std::optional<size_t> UpdatingTableIndex() const { return updating_table_; }
  const TMySqlTableInfo* UpdatingTable() const;
  // The table's name as written in the statement, and the alias the statement gives it ("" if
  // none).
  std::string UpdatingTableName() const;
  // The same without a copy (an empty text when there is no updating table).
  const std::string& UpdatingTableFullName() const;
  std::string UpdatingTableAlias() const;
  TField* IdentityField() const { return identity_; }
  TField* TimestampField() const { return timestamp_; }
  const std::vector<TField*>& DataFields() const { return data_fields_; }
  // Computed on first need; may be empty.
  const std::vector<TField*>& KeyFields();
  // The physical column name of a field.
  static std::string ColumnOf(const TField& field);
  static const TMySQLFieldDesc* MyDesc(const TField& field);

  // Largest TIMESTAMP value read for the updating table since the dataset opened (0 when none),
  // kept in the record set's table info.
  double MaxTimestamp() const;
  // Raises it with the value in `record` (a posted, refreshed or merged row).
  void NoteTimestamps(const std::uint8_t* record);

  void RefreshRecord();
  void RefreshQuick(bool check_deleted);

 private:
  void BeforeAppend(const std::uint8_t* record);
  void BeforeUpdate(const std::uint8_t* record, const std::uint8_t* old_record);
  void BeforeDelete(const std::uint8_t* record);
  std::vector<TVariant> KeyValues(const std::uint8_t* record);
  std::string KeyFieldNames();

  TCustomMyDataSet& dataset_;
  TMySQLGenerator generator_;
  TMyDataSetUpdater updater_;
  std::optional<size_t> updating_table_;
  TField* identity_ = nullptr;
  TField* timestamp_ = nullptr;
  std::vector<TField*> data_fields_;
  std::vector<TField*> key_fields_;
  bool keys_computed_ = false;
  bool quiet_ = false;  // buffer changes of a quick refresh send nothing
};

}  // namespace zel
