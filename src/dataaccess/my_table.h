// TMyTable: a dataset over one table. With an empty `SQL` it opens
// "SELECT * FROM <table> [ORDER BY <OrderFields>] [LIMIT <Offset>, <Limit>]" (the table name
// quoted by the identifier rule; a `Limit` of -1 written as 2147483647, the LIMIT part only when
// `Limit` is not -1 or `Offset` is not 0). Setting `TableName` closes the table and clears `SQL`.
// Opening without a name raises "TableName must be defined". `IndexDefs` lists the table's indexes
// as the server reports them ("SHOW INDEX FROM <table>"), read anew on every call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/dataset_db.h"

namespace zel {

// One index of a table: its name, its columns in index order joined by ";", and its kind.
struct TIndexDef {
  std::string Name;
  std::string Fields;
  bool Primary = false;
  bool Unique = false;
};

class TCustomMyTable : public TCustomMyDataSet {
 public:
  explicit TCustomMyTable(std::string name = {}) : TCustomMyDataSet(std::move(name)) {}
  ~TCustomMyTable() override;

  const std::string& TableName() const { return table_name_; }
  void SetTableName(std::string_view name);
  std::string OrderFields;
  int Limit = -1;
  int Offset = 0;

  // The statement the table opens with its current settings.
  std::string GenerateSelect() const;
  // The indexes of `TableName` in the server's order (connects when needed; raises "TableName must
  // be defined" without a name, and the server's error for an unknown table).
  std::vector<TIndexDef> IndexDefs();

 protected:
  std::string OwnStatementText() override;

 private:
  std::string table_name_;
};

class TMyTable : public TCustomMyTable {
 public:
  explicit TMyTable(std::string name = {}) : TCustomMyTable(std::move(name)) {}
};

}  // namespace zel
