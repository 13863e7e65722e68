// What the two product lists of the owner's reports mean, written once for `zelcheck history` and
// `zelcheck chain`: the history's rows grouped per product on the server, and the condition a
// product's group meets.
//   out of stock: in the closing of `day`, its quantity is at or below zero;
//   not moving:   it is present in each of the closings of `days`, always with the same quantity.
// Each function gives the statement's tail " FROM ... GROUP BY Codigoproduto HAVING ...", after
// the caller's select list. `table` is already quoted (datacore/sql_table_names.h); `branch` is
// empty or an SQL condition beginning " AND "; the days are plain YYYY-MM-DD texts the caller
// has checked. Pure text, no I/O.
#pragma once

#include <string>
#include <vector>

namespace zelcheck {

inline std::string OutOfStockGroups(const std::string& table, const std::string& day,
                                    const std::string& branch) {
  return " FROM " + table + " WHERE Data = '" + day + "'" + branch +
         " GROUP BY Codigoproduto HAVING MAX(Quantidade) <= 0";
}

inline std::string NotMovingGroups(const std::string& table, const std::vector<std::string>& days,
                                   const std::string& branch) {
  std::string in;
  for (const std::string& day : days) in += (in.empty() ? "'" : ", '") + day + "'";
  return " FROM " + table + " WHERE Data IN (" + in + ")" + branch +
         " GROUP BY Codigoproduto HAVING COUNT(DISTINCT Data) = " + std::to_string(days.size()) +
         " AND MIN(Quantidade) = MAX(Quantidade)";
}

}  // namespace zelcheck
