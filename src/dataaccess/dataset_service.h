// The data-set service of a MySQL dataset: what the open cursor tells about updating (the updating
// table, the identity and TIMESTAMP fields, the data and key fields), its record refreshes, and the
// generator (dataset_generator.h) and updater (dataset_updater.h) it owns.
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
#include "dataaccess/dataset_generator.h"
#include "dataaccess/dataset_updater.h"
#include "dataaccess/update_sql.h"
#include "datacore/db_params.h"

namespace zel {

class TMySQLFieldDesc;
struct TMySqlTableInfo;
struct TScannedSql;
struct TLiteralOptions;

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
