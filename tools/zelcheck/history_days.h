// What zelcheck history tells about each day and branch of the stock history, beyond the sums of
// routines/stock_history.h: whether the day's copy was left unfinished (the journal of copies,
// routines/copy_journal.h, holds a copy of that day and branch still "copiando" and none
// "concluida"), how many products the store's selection holds now (a closing with fewer is
// incomplete), a branch that closed on other days of the period but not on this one, and, on a day
// closed twice, the stock's value counted once per product (the latest copy of each product, by
// `Controle`) instead of summed over both copies.
//
// Everything is grouped on the server: one statement for the journal, one for the days with
// duplicates (none when there are none). Reads only. Database errors propagate as EDbError; a
// store server without the journal gives no unfinished copies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "routines/stock_history.h"

namespace zel {
class TMyConnection;
}

namespace zelcheck {

struct HistoryLine {
  // The day's sums; on a day with duplicates, Quantity, CostValue and SaleValue count each
  // product once.
  zel::StockHistoryDay Day;
  bool CopyUnfinished = false;  // the journal's copy of this day and branch did not conclude
  std::int64_t Planned = 0;     // the products the unfinished copy was to copy
  std::int64_t Selected = 0;    // products the store's selection holds now; 0 when unknown
  bool BranchMissing = false;   // a branch with closings on other days has no rows this day

  // A closing with fewer products than the store's selection holds.
  bool FewerProducts() const { return Day.Closed && Selected > 0 && Day.Products < Selected; }
  // The day's figures cannot be taken as the whole stock.
  bool Incomplete() const { return CopyUnfinished || FewerProducts(); }
};

// The lines of `days` (ReadStockHistory's, oldest first) with the facts above, read from `store`
// for `table` (TABELAESTOQUE) over the same last `period` days; `selected` is the selection's
// product count (0 when it could not be read). A branch missing on a day gets a line of its own,
// after that day's other lines. Branch 0 and a null branch (the code a closing writes when no
// branch row was open) never count as a branch of their own.
std::vector<HistoryLine> ReadHistoryLines(zel::TMyConnection& store, std::string_view table,
                                          int period, const std::vector<zel::StockHistoryDay>& days,
                                          std::int64_t selected);

// The statement of the figures over the latest copy of each product on `days` (ISO, made here
// from day-count values), per day and branch.
std::string OncePerProductStatement(std::string_view table, const std::vector<std::string>& days);

// The days (ISO "YYYY-MM-DD") whose copy did not conclude.
std::vector<std::string> UnfinishedDays(const std::vector<HistoryLine>& lines);

}  // namespace zelcheck
