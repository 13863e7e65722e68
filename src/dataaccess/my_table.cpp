#include "dataaccess/my_table.h"

#include "dataaccess/update_sql.h"
#include "platform/ascii_case.h"

namespace zel {

TCustomMyTable::~TCustomMyTable() = default;

void TCustomMyTable::SetTableName(std::string_view name) {
  name = TrimControls(name);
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

}  // namespace zel
