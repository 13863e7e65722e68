/*
 * Places an unattended run on its day against the evening time, sums a day's closed history rows,
 * and parses "HH:MM" times.
 */
#include "routines/unattended_night.h"

#include <cmath>

#include "routines/routine_context.h"
#include "routines/stock_history.h"

namespace zel {

UnattendedNight NightOfRun(TDateTime started, TDateTime evening_from) {
  const TDateTime day = std::floor(started);
  // Compared in whole seconds, so that a run started by the timer at the very second is on time.
  const double seconds = std::floor((started - day) * 86400.0 + 1e-6);
  const double evening = std::floor(evening_from * 86400.0 + 0.5);
  if (seconds >= evening) return {false, day};
  return {true, day - 1};
}

DayHistory DayHistoryOf(RoutineContext& c, TDateTime day) {
  DayHistory history;
  for (const StockHistoryDay& line : ReadStockHistory(c.Dm.MyLoja, c.State.HistoryTable, 2)) {
    // Lines of other days and lines not closed add nothing.
    if (line.Date != std::floor(day) || !line.Closed) continue;
    history.Rows += line.Rows;
    history.CostValue += line.CostValue;
  }
  return history;
}

bool TryParseTimeOfDay(std::string_view text, TDateTime& time_of_day) {
  auto digit = [&](std::size_t at) {
    return text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1;
  };
  if (text.size() != 5 || text[2] != ':') return false;
  const int h1 = digit(0), h2 = digit(1), m1 = digit(3), m2 = digit(4);
  if (h1 < 0 || h2 < 0 || m1 < 0 || m2 < 0) return false;
  const int hours = h1 * 10 + h2, minutes = m1 * 10 + m2;
  if (hours > 23 || minutes > 59) return false;
  // Example: "07:30" gives (420 + 30) / 1440 = 0.3125 of a day.
  time_of_day = (hours * 60.0 + minutes) / 1440.0;
  return true;
}

}  // namespace zel
