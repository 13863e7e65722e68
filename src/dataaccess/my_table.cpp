/*
 * Builds the statement that a table dataset opens with, and reads a table's index list from the
 * server. SetTableName clears SQL so that OwnStatementText falls back to GenerateSelect. IndexDefs
 * runs its own SHOW INDEX command inside a dataset operation and folds the one-row-per-column
 * result into one entry per index.
 */
#include "dataaccess/my_table.h"

#include "dataaccess/dataset_operation.h"
#include "dataaccess/update_sql.h"
#include "mysql/session/command.h"
#include "mysql/session/recordset.h"
#include "platform/ascii_case.h"

namespace zel {

TCustomMyTable::~TCustomMyTable() = default;

void TCustomMyTable::SetTableName(std::string_view name) {
  name = TrimControls(name);
  // Closes before the name changes, so an open result never belongs to a different table than
  // TableName.
  Close();
  table_name_ = std::string(name);
  SQL().Clear();
}

std::string TCustomMyTable::GenerateSelect() const {
  std::string sql = "SELECT * FROM " + QuoteSqlName(table_name_, Options.QuoteNames);
  if (!OrderFields.empty()) sql += " ORDER BY " + OrderFields;
  if (Limit != -1 || Offset != 0)
    sql += " LIMIT " + std::to_string(Offset) + ", " +
           std::to_string(Limit == -1 ? 2147483647 : Limit);
  return sql;
}

std::string TCustomMyTable::OwnStatementText() {
  std::string own = SQL().Text();
  if (!IsBlankText(own)) return own;
  if (table_name_.empty()) RaiseError("TableName must be defined");
  return GenerateSelect();
}

std::vector<TIndexDef> TCustomMyTable::IndexDefs() {
  if (table_name_.empty()) RaiseError("TableName must be defined");
  std::vector<TIndexDef> indexes;
  RunDataSetOperation(*this, clOpen, [&](TDataSetOperation& operation) {
    // Cleared at the start of the closure so the list holds only the rows of its latest run.
    indexes.clear();
    TMySQLCommand command(operation.Session());
    command.Component = Name;
    command.CommandTimeout = CommandTimeout;
    command.BeforeExecute = OnStatement;
    command.SetSQL("SHOW INDEX FROM " + QuoteSqlName(table_name_, Options.QuoteNames));
    TMySQLRecordset rows(command);
    rows.Open();
    const TFieldDesc& key_name = rows.FieldByName("Key_name");
    const TFieldDesc& non_unique = rows.FieldByName("Non_unique");
    const TFieldDesc& column_name = rows.FieldByName("Column_name");
    for (const TItemHeader* row = rows.FirstItem(); row != nullptr; row = row->Next) {
      const std::string name = rows.GetValue(row->Record(), key_name).AsString();
      const std::string column = rows.GetValue(row->Record(), column_name).AsString();
      // The server lists an index's columns one row each, in index order.
      if (indexes.empty() || indexes.back().Name != name) {
        TIndexDef index;
        index.Name = name;
        index.Primary = name == "PRIMARY";
        // Taken from the first row of each index; a Non_unique value of 0 means unique.
        index.Unique = rows.GetValue(row->Record(), non_unique).AsInt64() == 0;
        indexes.push_back(std::move(index));
      } else {
        indexes.back().Fields += ";";
      }
      // Example: PRIMARY over (a, b) arrives as two rows and ends with Fields "a;b".
      indexes.back().Fields += column;
    }
    rows.Close();
  });
  return indexes;
}

}  // namespace zel
