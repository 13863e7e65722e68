#include "routines/completed_closing.h"

#include <cmath>
#include <vector>

#include "platform/ansi_text.h"
#include "routines/bookkeeping_texts.h"
#include "routines/product_selection.h"
#include "routines/routine_context.h"
#include "routines/stock_history.h"

namespace zel {

namespace {

// Distinct products the closing's selection holds now; a product without a code is copied with
// code 0 and counts as that one.
std::int64_t SelectedProducts(TDM& dm, std::string_view selection) {
  TMyQuery count("selected products");
  count.SetConnection(&dm.MyConnection1);
  ReplaceSql(count, "SELECT COUNT(DISTINCT COALESCE(codigoproduto, 0)) AS products FROM (" +
                        std::string(selection) + ") AS selected");
  count.Open();
  const std::int64_t products = count.FieldByName("products").AsInteger();
  count.Close();
  return products;
}

}  // namespace

std::optional<CompletedClosing> FindClosingOfDay(RoutineContext& c, TDateTime day) {
  const std::string_view selection = ProductSelection(c.Settings.Ativo);
  if (selection.empty()) return std::nullopt;
  c.Dm.MyConnection1.SetConnected(true);
  const std::int64_t selected = SelectedProducts(c.Dm, selection);
  if (selected == 0) return std::nullopt;
  // The branch and the table the closing would write (routines/stock_closing.cpp).
  TMyQuery& filial = c.Dm.tbFilial;
  const std::int64_t branch =
      filial.Active() ? std::llround(filial.FieldByName("Codigofilial").AsFloat()) : 0;
  const TDateTime today = std::floor(day);
  // Two days: the store server's date may already be tomorrow's near midnight.
  for (const StockHistoryDay& line : ReadStockHistory(c.Dm.MyLoja, c.State.HistoryTable, 2)) {
    if (line.Date != today || !line.Closed || !line.HasBranch) continue;
    if (std::llround(line.Branch) != branch || line.Products < selected) continue;
    return CompletedClosing{today, line.HasTimes ? line.Last : 0, line.Products, selected};
  }
  return std::nullopt;
}

std::optional<CompletedClosing> FindCompletedClosing(RoutineContext& c) {
  return FindClosingOfDay(c, c.Today());
}

std::string CompletedClosingText(const CompletedClosing& closing) {
  return Ansi("fechamento de ") + FormatDate(closing.Date) + Ansi(" já feito às ") +
         HourMinuteText(closing.LastTime) + "; nada a fazer";
}

}  // namespace zel
