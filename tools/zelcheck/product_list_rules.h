// What the two product lists of the owner's reports mean, written once for `zelcheck history` and
// `zelcheck chain`: the rows of a set of closings grouped per product on the server, and the
// condition a product's group meets.
//   out of stock: in the closing of `day` (one of the set), its quantity is at or below zero;
//   not moving:   it is present in each closing of the set, always with the same quantity.
// ClosingProductGroups gives the statement's tail " FROM ... WHERE ... GROUP BY Codigoproduto",
// after the caller's select list; the conditions and values are aggregate expressions over that
// grouping, for its HAVING or its select list (a condition is NULL, never true, for a product
// without a row that day). `table` is already quoted (datacore/sql_table_names.h); `narrowing` is
// empty or SQL conditions beginning " AND " that only narrow the rows read (a branch, a range of
// the key); the days are plain YYYY-MM-DD texts the caller has checked. Pure text, no I/O.
#pragma once

#include <string>
#include <vector>

namespace zelcheck {

inline std::string ClosingProductGroups(const std::string& table,
                                        const std::vector<std::string>& days,
                                        const std::string& narrowing) {
  std::string in;
  for (const std::string& day : days) in += (in.empty() ? "'" : ", '") + day + "'";
  return " FROM " + table + " WHERE Data IN (" + in + ")" + narrowing + " GROUP BY Codigoproduto";
}

// The product's quantity and description in the closing of `day`.
inline std::string QuantityOnDay(const std::string& day) {
  return "MAX(CASE WHEN Data = '" + day + "' THEN Quantidade END)";
}
inline std::string DescriptionOnDay(const std::string& day) {
  return "MAX(CASE WHEN Data = '" + day + "' THEN descricao END)";
}

inline std::string OutOfStockCondition(const std::string& day) {
  return QuantityOnDay(day) + " <= 0";
}

inline std::string NotMovingCondition(const std::vector<std::string>& days) {
  return "COUNT(DISTINCT Data) = " + std::to_string(days.size()) +
         " AND MIN(Quantidade) = MAX(Quantidade)";
}

}  // namespace zelcheck
