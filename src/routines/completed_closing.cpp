#include "routines/completed_closing.h"

#include <cmath>
#include <vector>

#include "platform/ansi_text.h"
#include "routines/bookkeeping_texts.h"
#include "routines/product_selection.h"
#include "routines/routine_context.h"
#include "routines/stock_history.h"

namespace zel {

std::int64_t SelectedProducts(TDM& dm, std::string_view selection) {
  if (selection.empty()) return 0;
  TMyQuery count("selected products");
  count.SetConnection(&dm.MyConnection1);
  ReplaceSql(count, "SELECT COUNT(DISTINCT COALESCE(codigoproduto, 0)) AS products FROM (" +
                        std::string(selection) + ") AS selected");
  count.Open();
  const std::int64_t products = count.FieldByName("products").AsInteger();
  count.Close();
  return products;
}

std::optional<CompletedClosing> FindCompletedClosing(RoutineContext& c) {
  const std::string_view selection = ProductSelection(c.Settings.Ativo);
  if (selection.empty()) return std::nullopt;
  c.Dm.MyConnection1.SetConnected(true);
  const std::int64_t selected = SelectedProducts(c.Dm, selection);
  if (selected == 0) return std::nullopt;
  // The branch and the table the closing would write (routines/stock_closing.cpp).
  TMyQuery& filial = c.Dm.tbFilial;
  const std::int64_t branch =
      filial.Active() ? std::llround(filial.FieldByName("Codigofilial").AsFloat()) : 0;
  const TDateTime today = std::floor(c.Today());
  // Two days: the store server's date may already be tomorrow's near midnight.
  for (const StockHistoryDay& day : ReadStockHistory(c.Dm.MyLoja, c.State.HistoryTable, 2)) {
    if (day.Date != today || !day.Closed || !day.HasBranch) continue;
    if (std::llround(day.Branch) != branch || day.Products < selected) continue;
    return CompletedClosing{today, day.HasTimes ? day.Last : 0, day.Products, selected};
  }
  return std::nullopt;
}

std::string CompletedClosingText(const CompletedClosing& closing) {
  return Ansi("fechamento de ") + FormatDate(closing.Date) + Ansi(" já feito às ") +
         HourMinuteText(closing.LastTime) + "; nada a fazer";
}

}  // namespace zel
