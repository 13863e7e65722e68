/*
 * Decides whether a day's stock closing is done, first by the history table's distinct products
 * and then by the journal of copies. FindClosingOfDay counts the distinct products of the
 * selection on the local connection, makes the history table sound, and reads the day's rows,
 * distinct products and latest time. It returns a CompletedClosing when the day holds at least the
 * selected number of products, or when a journal copy of that date is complete and the day still
 * holds its planned rows. FindCompletedClosing applies this to the context's today, and
 * CompletedClosingText words the result.
 */
#include "routines/completed_closing.h"

#include <cmath>

#include "dataaccess/my_query.h"
#include "datacore/sql_literals.h"
#include "datacore/sql_table_names.h"
#include "platform/ansi_text.h"
#include "routines/bookkeeping_texts.h"
#include "routines/copy_journal.h"
#include "routines/failed_copy.h"
#include "routines/product_selection.h"
#include "routines/routine_context.h"
#include "routines/sound_table.h"

namespace zel {

std::int64_t SelectedProducts(TDM& dm, std::string_view selection) {
  if (selection.empty()) return 0;
  TMyQuery count("selected products");
  count.SetConnection(&dm.MyConnection1);
  // The selection runs as a subquery; e.g. selected rows with codes 7, 7 and null count as 2
  // products.
  ReplaceSql(count, "SELECT COUNT(DISTINCT COALESCE(codigoproduto, 0)) AS products FROM (" +
                        std::string(selection) + ") AS selected");
  count.Open();
  const std::int64_t products = count.FieldByName("products").AsInteger();
  count.Close();
  return products;
}

namespace {

struct DayRows {
  std::int64_t Rows = 0, Products = 0;
  TDateTime LastTime = 0;
};

// The day's distinct products and latest time of day in the history, whatever branch code the
// rows carry.
DayRows ReadDayRows(TMyConnection& store, const std::string& table, const std::string& date) {
  TMyQuery query("closing of the day");
  query.SetConnection(&store);
  ReplaceSql(query,
             "SELECT COUNT(*) AS row_count, COUNT(DISTINCT Codigoproduto) AS products, "
             "MAX(Hora) AS last_time "
             "FROM " +
                 table + " WHERE Data = " + QuoteSqlString(date, false));
  query.Open();
  query.First();
  DayRows rows;
  // An aggregate without GROUP BY returns one row even when no row matches, so a day without rows
  // reads 0 rows and 0 products.
  if (!query.Eof()) {
    rows.Rows = query.FieldByName("row_count").AsInteger();
    rows.Products = query.FieldByName("products").AsInteger();
    rows.LastTime = query.FieldByName("last_time").AsDateTime();
  }
  query.Close();
  return rows;
}

}  // namespace

std::optional<CompletedClosing> FindClosingOfDay(RoutineContext& c, TDateTime day) {
  const std::string_view selection = ProductSelection(c.Settings.Ativo);
  if (selection.empty()) return std::nullopt;
  // The local connection is opened before the selection is counted on it.
  c.Dm.MyConnection1.SetConnected(true);
  const std::int64_t selected = SelectedProducts(c.Dm, selection);
  if (selected == 0) return std::nullopt;
  TMyConnection& store = c.Dm.MyLoja;
  const std::string& table = c.State.HistoryTable;
  // The configured table name is checked before it is concatenated into SQL.
  CheckTableName(table, "[LOJA] TABELAESTOQUE");
  MakeTableSound(store, table);
  // The floor drops the time of day, e.g. a value ending in .75 (18:00) becomes that day's
  // midnight.
  const std::string date = IsoDateText(std::floor(day));
  const DayRows rows = ReadDayRows(store, table, date);
  const CompletedClosing closing{std::floor(day), rows.LastTime, rows.Products, selected};
  // E.g. 120 products selected and 120 or more distinct products that day: closed, whatever the
  // journal says.
  if (rows.Products >= selected) return closing;
  // A complete copy counts while the day still holds as many rows as it wrote (rows deleted by
  // hand since, to close the day again, undo it).
  for (const CopyJournalEntry& entry :
       ReadCopiesOfDay(store, HistoryTableKey(store, table), date)) {
    // E.g. a copy that planned 120 rows while the day now holds 100 is skipped.
    if (rows.Rows < entry.PlannedRows) continue;
    // A copy marked "concluida" is taken without proving its rows; otherwise the rows must prove
    // complete.
    if (entry.State == "concluida" || ProveCopyRows(store, table, entry).Complete) return closing;
  }
  return std::nullopt;
}

std::optional<CompletedClosing> FindCompletedClosing(RoutineContext& c) {
  return FindClosingOfDay(c, c.Today());
}

std::string CompletedClosingText(const CompletedClosing& closing) {
  // LastTime is the latest Hora of the day's rows, shown as hours and minutes.
  return Ansi("fechamento de ") + FormatDate(closing.Date) + Ansi(" já feito às ") +
         HourMinuteText(closing.LastTime) + "; nada a fazer";
}

}  // namespace zel
