/*
 * Reads the two product lists of the stock history in two round trips. ClosingDaysStatement picks
 * the newest closing days, leaving out the unfinished ones. ReadProductLists checks each returned
 * day and feeds the days to ProductListsStatement. That statement's union returns rows tagged kind
 * 1 (out of stock) or kind 2 (still), each carrying its list's total and one product. When no day
 * comes back, default lists are returned and the second statement never runs.
 */
#include "history_products.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "data/data_module.h"
#include "dataaccess/my_connection.h"
#include "dataaccess/my_query.h"
#include "datacore/sql_table_names.h"
#include "platform/exceptions.h"
#include "product_list_rules.h"
#include "routines/stock_history.h"

namespace zelcheck {

std::string ClosingDaysStatement(std::string_view table, int still_closings,
                                 const std::vector<std::string>& unfinished) {
  std::string complete;  // the days whose copy did not conclude stay out
  // The days are joined as they come: unfinished {"A", "B"} gives " AND Data NOT IN ('A', 'B')",
  // and an empty vector adds no condition at all.
  for (const std::string& day : unfinished)
    complete += (complete.empty() ? " AND Data NOT IN ('" : "', '") + day;
  if (!complete.empty()) complete += "')";
  // GROUP BY Data yields one row per distinct day up to today, newest first, so LIMIT caps the
  // number of closings rather than the number of rows.
  return "SELECT DATE_FORMAT(Data, '%Y-%m-%d') AS dia FROM " +
         zel::QuotedTableName(table, "[LOJA] TABELAESTOQUE") + " WHERE Data <= CURDATE()" +
         complete + " GROUP BY Data ORDER BY Data DESC LIMIT " + std::to_string(still_closings);
}

std::string ProductListsStatement(std::string_view table, const std::vector<std::string>& days) {
  const std::string name = zel::QuotedTableName(table, "[LOJA] TABELAESTOQUE");
  // Each list is grouped once: its count comes with its first products (COUNT(*) OVER the whole
  // grouping, taken before the LIMIT); an empty list gives no row.
  const std::string limit = " ORDER BY 4, 3 LIMIT " + std::to_string(kProductListLimit);
  // Kind 1 reads only days.front(), the newest closing; the caller must not pass an empty `days`.
  std::string statement =
      "(SELECT 1 AS kind, COUNT(*) OVER () AS n, Codigoproduto AS code, MAX(descricao) AS name, "
      "MAX(Quantidade) AS quantity" +
      ClosingProductGroups(name, {days.front()}, "") + " HAVING " +
      OutOfStockCondition(days.front()) + limit + ")";
  // With a single closing no kind 2 part is added, so the still list gets no rows.
  if (days.size() >= 2)
    statement +=
        " UNION ALL (SELECT 2, COUNT(*) OVER (), Codigoproduto, MAX(descricao), "
        "MIN(Quantidade)" +
        ClosingProductGroups(name, days, "") + " HAVING " + NotMovingCondition(days) + limit + ")";
  return statement;
}

ProductLists ReadProductLists(zel::TMyConnection& store, std::string_view table, int still_closings,
                              const std::vector<std::string>& unfinished) {
  zel::TMyQuery query("stock-history product lists");
  query.SetConnection(&store);
  query.CommandTimeout = zel::kStockHistoryWaitSeconds;
  zel::ReplaceSql(query, ClosingDaysStatement(table, still_closings, unfinished));
  query.Open();
  std::vector<std::string> days;
  for (query.First(); !query.Eof(); query.Next()) {
    // The days go back into the next statement: only a plain date is taken.
    std::string day = query.FieldByName("dia").AsString();
    // Accepts any ten characters drawn from digits and hyphens.
    const bool plain = day.size() == 10 && std::all_of(day.begin(), day.end(), [](char c) {
                         return c == '-' || (c >= '0' && c <= '9');
                       });
    if (!plain)
      throw zel::Exception("The stock-history closings' days came back as '" + day +
                           "', not as YYYY-MM-DD");
    days.push_back(std::move(day));
  }
  query.Close();
  ProductLists lists;
  if (days.empty()) return lists;
  lists.HasLastClosing = zel::TryIsoDate(days.front(), lists.LastClosing);
  // One day gives 0 closings, matching the absent kind 2 part of the statement.
  lists.StillClosings = days.size() >= 2 ? static_cast<int>(days.size()) : 0;

  zel::ReplaceSql(query, ProductListsStatement(table, days));
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) {
    // Any kind other than 1 lands in the still list.
    ProductList& list = query.FieldByName("kind").AsInteger() == 1 ? lists.OutOfStock : lists.Still;
    // Every row of a list repeats the same window count, so overwriting it on each row leaves the
    // list's total.
    list.Count = query.FieldByName("n").AsInteger();
    const zel::TField& code = query.FieldByName("code");
    ListedProduct product;
    product.HasCode = !code.IsNull();
    product.Code = code.AsFloat();
    product.Description = query.FieldByName("name").AsString();
    product.Quantity = query.FieldByName("quantity").AsFloat();
    list.Products.push_back(product);
  }
  query.Close();
  return lists;
}

}  // namespace zelcheck
