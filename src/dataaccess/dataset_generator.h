// TMySQLGenerator: the statement of each kind (INSERT, UPDATE, DELETE, refresh) for the current
// record of a MySQL dataset: the dataset's own `SQLInsert`, `SQLUpdate`, `SQLDelete` or
// `SQLRefresh` when set (":name" markers from the like-named fields, ":Old_name" from the stored
// row, any other name from the dataset's parameters), else one generated for the updating table:
// an INSERT of the non-null data fields, an UPDATE of the changed ones (none changed: an empty
// text, nothing to send), a DELETE or a refresh by the key fields.
//
// Errors: "Table for updating is not defined" without an updating table; "Key fields not found",
// "Unique keyfields required" and "Timestamp field required" as the statement needs them; all
// raised naming the dataset. A run of appends with the same fields set reuses one INSERT text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dataaccess/dataset_db.h"
#include "dataaccess/update_sql.h"

namespace zel {

class TMyDataSetService;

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
  // The generated UPDATE, DELETE or refresh (kept apart from the run of INSERTs a closing writes).
  const TUpdateSqlText& Change(TStatementType type, const std::uint8_t* record,
                               const std::uint8_t* old_record);

  TMyDataSetService& service_;
  TUpdateSqlText last_;
  // An INSERT depends only on the table, the quoting and which data fields it writes: a run of
  // appends with the same fields set (the stock closing writes thousands) reuses the text built
  // for the first.
  struct TInsertKey {
    std::string Table;
    bool Quote = false;
    bool All = false;                   // UpdateAllFields: every data field is written
    std::vector<std::uint8_t> Written;  // per data field: 1 when the INSERT writes it
    std::vector<int> NullOffsets;       // per data field: its null byte in a record
    // The span of record bytes that holds those null bytes, and its contents in the last record
    // found to write these columns: a record with the very same bytes there writes them too.
    int NullFrom = 0;
    int NullCount = 0;
    std::vector<std::uint8_t> LastNullBytes;
  };
  // True when `record` writes the columns of the INSERT kept in `insert_key_`.
  bool SameInsert(const std::uint8_t* record, const std::string& table, bool quote, bool all);
  std::optional<TInsertKey> insert_key_;
  TUpdateSqlText insert_;
  std::uint64_t insert_serial_ = 0;  // the Serial given to the last INSERT text built
};

}  // namespace zel
