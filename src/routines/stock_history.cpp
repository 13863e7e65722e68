#include "routines/stock_history.h"

#include <cmath>
#include <optional>

#include "data/data_module.h"
#include "dataaccess/my_connection.h"
#include "dataaccess/my_query.h"
#include "datacore/db_error.h"
#include "datacore/sql_literals.h"
#include "datacore/sql_table_names.h"
#include "platform/exceptions.h"
#include "routines/bookkeeping_texts.h"
#include "routines/copy_journal.h"
#include "routines/failed_copy.h"

namespace zel {

namespace {

constexpr std::string_view kSetting = "[LOJA] TABELAESTOQUE";
constexpr int kNoJournal = 1146;  // the server's "table doesn't exist"

// Adds to `lines` the completed copies per mode that the journal of copies records for `table`
// over the last `days` days: those marked "concluida", and those left "copiando" whose rows are
// proven to hold every planned product (routines/failed_copy.h), as the closing counts them. A
// store server without the journal leaves them at 0.
void AddJournalCopies(TMyConnection& store, std::string_view table, int days,
                      std::vector<StockHistoryDay>& lines) {
  TMyQuery query("copy journal summary");
  query.SetConnection(&store);
  query.CommandTimeout = kStockHistoryWaitSeconds;
  ReplaceSql(query,
             "SELECT id FROM " + std::string(kCopyJournalTable) +
                 " WHERE tabela = " + QuoteSqlString(HistoryTableKey(store, table), false) +
                 " AND estado IN ('concluida', 'copiando') AND data BETWEEN CURDATE() - INTERVAL " +
                 std::to_string(days - 1) + " DAY AND CURDATE() ORDER BY id");
  try {
    query.Open();
  } catch (const EDbError& error) {
    if (error.ErrorCode == kNoJournal) return;
    throw;
  }
  std::vector<std::int64_t> ids;
  for (query.First(); !query.Eof(); query.Next()) ids.push_back(query.Field(0).AsInteger());
  query.Close();
  const std::string statement_table = QuotedTableName(table, kSetting);
  for (const std::int64_t id : ids) {
    const std::optional<CopyJournalEntry> entry = ReadCopyJournalEntry(store, id);
    if (!entry) continue;
    if (entry->State != "concluida" && !ProveCopyRows(store, statement_table, *entry).Complete)
      continue;
    for (StockHistoryDay& line : lines) {
      if (!line.Closed || !line.HasBranch || std::llround(line.Branch) != entry->Branch ||
          IsoDateText(line.Date) != entry->Date)
        continue;
      ++(entry->Mode == ClosingMode::Automatic ? line.AutomaticCopies : line.ManualCopies);
    }
  }
}

}  // namespace

std::string StockHistoryStatement(std::string_view table, int days) {
  if (days < 1 || days > kStockHistoryMaxDays)
    throw Exception("The number of days must be between 1 and " +
                    std::to_string(kStockHistoryMaxDays) + ", not " + std::to_string(days));
  // The first row carries the server's date (kind 0) so that the days without rows can be listed
  // even when the period holds none; the others are the day-and-branch groups (kind 1). The
  // figures come from one plain grouping of the rows; only the largest number of copies of one
  // product needs per-product groups, kept to four narrow columns and grouped by sorting
  // (SQL_BIG_RESULT) so that a long history does not build a wide temporary table.
  const std::string from = " FROM " + QuotedTableName(table, kSetting) +
                           " WHERE Data BETWEEN CURDATE() - INTERVAL " + std::to_string(days - 1) +
                           " DAY AND CURDATE()";
  return "SELECT 0 AS kind, CURDATE() AS day, NULL AS branch, 0 AS row_count, 0 AS products, "
         "0 AS copies, NULL AS quantity, NULL AS cost_value, NULL AS sale_value, "
         "NULL AS first_time, NULL AS last_time "
         "UNION ALL "
         "SELECT 1, f.Data, f.codigofilial, f.row_count, f.products, c.copies, f.quantity, "
         "f.cost_value, f.sale_value, f.first_time, f.last_time "
         "FROM (SELECT Data, codigofilial, COUNT(*) AS row_count, "
         "COUNT(DISTINCT Codigoproduto) AS products, SUM(Quantidade) AS quantity, "
         "SUM(Quantidade * custo) AS cost_value, SUM(Quantidade * preco) AS sale_value, "
         "MIN(Hora) AS first_time, MAX(Hora) AS last_time" +
         from +
         " GROUP BY Data, codigofilial) AS f "
         "JOIN (SELECT Data, codigofilial, MAX(CASE WHEN Codigoproduto IS NULL THEN 1 ELSE n END) "
         "AS copies FROM (SELECT SQL_BIG_RESULT Data, codigofilial, Codigoproduto, COUNT(*) AS n" +
         from +
         " GROUP BY Data, codigofilial, Codigoproduto) AS per_product "
         "GROUP BY Data, codigofilial) AS c "
         "ON c.Data = f.Data AND c.codigofilial <=> f.codigofilial "
         "ORDER BY kind, day, branch";
}

std::vector<StockHistoryDay> ReadStockHistory(TMyConnection& store, std::string_view table,
                                              int days) {
  TMyQuery query("stock-history summary");
  query.SetConnection(&store);
  query.CommandTimeout = kStockHistoryWaitSeconds;
  ReplaceSql(query, StockHistoryStatement(table, days));
  query.Open();
  query.First();
  if (query.Eof() || query.FieldByName("kind").AsInteger() != 0)
    throw Exception("The stock-history summary did not begin with the server's date");
  const TDateTime today = std::floor(query.FieldByName("day").AsDateTime());
  const TDateTime first_day = today - (days - 1);

  std::vector<StockHistoryDay> groups;
  for (query.Next(); !query.Eof(); query.Next()) {
    StockHistoryDay d;
    d.Date = std::floor(query.FieldByName("day").AsDateTime());
    d.Closed = true;
    const TField& branch = query.FieldByName("branch");
    d.HasBranch = !branch.IsNull();
    d.Branch = branch.AsFloat();
    d.Rows = query.FieldByName("row_count").AsInteger();
    d.Products = query.FieldByName("products").AsInteger();
    d.Copies = query.FieldByName("copies").AsInteger();
    d.Quantity = query.FieldByName("quantity").AsFloat();
    d.CostValue = query.FieldByName("cost_value").AsFloat();
    d.SaleValue = query.FieldByName("sale_value").AsFloat();
    const TField& first = query.FieldByName("first_time");
    d.HasTimes = !first.IsNull();
    d.First = first.AsDateTime();
    d.Last = query.FieldByName("last_time").AsDateTime();
    groups.push_back(d);
  }
  query.Close();

  // Every day of the period in order, the server's groups where it has them (they come sorted).
  std::vector<StockHistoryDay> lines;
  size_t next = 0;
  for (TDateTime day = first_day; day <= today; day += 1) {
    if (next < groups.size() && groups[next].Date == day) {
      while (next < groups.size() && groups[next].Date == day) lines.push_back(groups[next++]);
    } else {
      StockHistoryDay empty;
      empty.Date = day;
      lines.push_back(empty);
    }
  }
  // A group left over lies outside the period or came out of order: the summary cannot be trusted.
  if (next != groups.size())
    throw Exception("The stock-history summary returned the day " + IsoDateText(groups[next].Date) +
                    " outside the period asked for or out of order");
  AddJournalCopies(store, table, days, lines);
  return lines;
}

}  // namespace zel
