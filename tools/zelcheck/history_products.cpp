#include "history_products.h"

#include <cmath>
#include <cstdio>

#include "data/data_module.h"
#include "dataaccess/my_connection.h"
#include "dataaccess/my_query.h"
#include "datacore/sql_table_names.h"
#include "routines/stock_history.h"

namespace zelcheck {

std::string ProductListsStatement(std::string_view table, int still_closings,
                                  const std::vector<std::string>& unfinished) {
  const std::string name = zel::QuotedTableName(table, "[LOJA] TABELAESTOQUE");
  std::string complete;  // the days whose copy did not conclude stay out
  for (const std::string& day : unfinished)
    complete += (complete.empty() ? " AND Data NOT IN ('" : "', '") + day;
  if (!complete.empty()) complete += "')";
  const std::string closed = " WHERE Data <= CURDATE()" + complete;
  const std::string last = "(SELECT MAX(Data) FROM " + name + closed + ")";
  const std::string closings = "(SELECT Data FROM " + name + closed +
                               " GROUP BY Data ORDER BY Data DESC LIMIT " +
                               std::to_string(still_closings) + ")";
  const std::string out_of_stock =
      " FROM " + name + " WHERE Data = " + last + " GROUP BY Codigoproduto HAVING MAX(Quantidade) <= 0";
  const std::string still = " FROM " + name + " AS h JOIN " + closings +
                            " AS c ON h.Data = c.Data JOIN (SELECT COUNT(*) AS k FROM " +
                            closings +
                            " AS c2) AS n GROUP BY h.Codigoproduto HAVING MAX(n.k) >= 2 AND "
                            "COUNT(DISTINCT h.Data) = MAX(n.k) AND "
                            "MIN(h.Quantidade) = MAX(h.Quantidade)";
  const std::string limit = " ORDER BY 4, 3 LIMIT " + std::to_string(kProductListLimit);
  // kind 1: the last closing (as text) and the closings counted; 2 and 4: the lists' counts; 3 and 5: their
  // first products.
  return "(SELECT 1 AS kind, NULL AS n, (SELECT COUNT(*) FROM " + closings +
         " AS c3) AS k, DATE_FORMAT(" + last + ", '%Y-%m-%d') AS name, NULL AS quantity) UNION ALL "
         "(SELECT 2, COUNT(*), NULL, NULL, NULL FROM (SELECT Codigoproduto" +
         out_of_stock +
         ") AS o) UNION ALL "
         "(SELECT 3, NULL, Codigoproduto, MAX(descricao), MAX(Quantidade)" +
         out_of_stock + limit +
         ") UNION ALL "
         "(SELECT 4, COUNT(*), NULL, NULL, NULL FROM (SELECT h.Codigoproduto" +
         still +
         ") AS s) UNION ALL "
         "(SELECT 5, NULL, h.Codigoproduto, MAX(h.descricao), MIN(h.Quantidade)" +
         still + limit + ")";
}

ProductLists ReadProductLists(zel::TMyConnection& store, std::string_view table, int still_closings,
                              const std::vector<std::string>& unfinished) {
  zel::TMyQuery query("stock-history product lists");
  query.SetConnection(&store);
  query.CommandTimeout = zel::kStockHistoryWaitSeconds;
  zel::ReplaceSql(query, ProductListsStatement(table, still_closings, unfinished));
  query.Open();
  ProductLists lists;
  for (query.First(); !query.Eof(); query.Next()) {
    const std::int64_t kind = query.FieldByName("kind").AsInteger();
    const zel::TField& n = query.FieldByName("n");
    if (kind == 1) {
      const std::string day = query.FieldByName("name").AsString();  // "YYYY-MM-DD" or empty
      int y = 0, m = 0, d = 0;
      lists.HasLastClosing = std::sscanf(day.c_str(), "%4d-%2d-%2d", &y, &m, &d) == 3 &&
                             zel::TryEncodeDate(y, m, d, lists.LastClosing);
      lists.StillClosings = static_cast<int>(std::llround(query.FieldByName("k").AsFloat()));
    } else if (kind == 2 || kind == 4) {
      (kind == 2 ? lists.OutOfStock : lists.Still).Count = n.AsInteger();
    } else if (kind == 3 || kind == 5) {
      const zel::TField& code = query.FieldByName("k");
      ListedProduct product;
      product.HasCode = !code.IsNull();
      product.Code = code.AsFloat();
      product.Description = query.FieldByName("name").AsString();
      product.Quantity = query.FieldByName("quantity").AsFloat();
      (kind == 3 ? lists.OutOfStock : lists.Still).Products.push_back(product);
    }
  }
  query.Close();
  if (lists.StillClosings < 2) lists.StillClosings = 0;
  return lists;
}

}  // namespace zelcheck
