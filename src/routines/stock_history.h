// The store's stock history summarised day by day, for the support tools: one read-only statement
// on the store connection groups the history table on the server (so the client's memory and time
// do not grow with the number of products), and the days of the period that hold no row are added
// here as lines of their own.
//
// A day's line covers one branch (`codigofilial`): rows, distinct products, the largest number of
// rows one product has that day (rows without a product code count one copy each), the sums of
// quantity, of quantity x cost and of quantity x sale price (a null operand leaves its row out of
// that sum), and the earliest and latest time of day. "Today" is the store server's date, the same
// date the closing's purge counts from.
//
// A day's line also says how many completed copies of each mode (the operator's, the unattended
// closing's) the journal of copies (routines/copy_journal.h) records for that table, day and
// branch, a copy left "copiando" with every planned product in counting as complete, as the
// closing counts it (routines/completed_closing.h); both are 0 where the store server holds no
// journal (closings before it was kept).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/day_count.h"

namespace zel {

class TMyConnection;

struct StockHistoryDay {
  TDateTime Date = 0;      // whole day
  bool Closed = false;     // false: the day holds no row ("no closing"); the figures below are zero
  bool HasBranch = false;  // false when the rows' codigofilial is null
  double Branch = 0;
  std::int64_t Rows = 0, Products = 0, Copies = 0;
  double Quantity = 0, CostValue = 0, SaleValue = 0;
  bool HasTimes = false;                               // false when every row's Hora is null
  TDateTime First = 0, Last = 0;                       // times of day
  std::int64_t ManualCopies = 0, AutomaticCopies = 0;  // completed, from the journal of copies

  bool Duplicates() const { return Copies > 1; }
};

inline constexpr int kStockHistoryMaxDays = 3660;
// How long the summary may keep a live server busy (the grouping of a long history included)
// before the read fails with the connection's timeout error. A frozen server ends it sooner: the
// liveness check of mysql/transport/reply_limit.h finds it out within 35 s of its last byte.
inline constexpr int kStockHistoryWaitSeconds = 300;

// The summarising statement for the last `days` days (1..kStockHistoryMaxDays, today included).
// `table` is TABELAESTOQUE: "name" or "database.name", each part put between back quotes; a name
// that is empty or holds a back quote or NUL raises zel::Exception naming the setting.
std::string StockHistoryStatement(std::string_view table, int days);

// Runs the statement on `store` (open) and returns one line per day and branch, oldest first,
// every day of the period present. Database errors propagate as EDbError.
std::vector<StockHistoryDay> ReadStockHistory(TMyConnection& store, std::string_view table,
                                              int days);

}  // namespace zel
