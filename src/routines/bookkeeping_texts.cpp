/*
 * Builds start-up values from TDateTime day counts: weekday number and name, hour-minute text, the
 * shift query with quoted literal, and the month's first day.
 */
#include "routines/bookkeeping_texts.h"

#include <cmath>
#include <cstdio>

#include "platform/ansi_text.h"
#include "platform/regional_settings.h"

namespace zel {

int WeekdayNumber(TDateTime date) {
  // Day 0 (30/12/1899) was a Saturday.
  const long long day = static_cast<long long>(std::floor(date));
  // Adding 6 maps day 0 to 6, and the outer +7, %7 keeps negative days in 0..6: day 0 gives 7, day
  // 1 gives 1, day -1 gives 5+1 = 6.
  return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

std::string WeekdayName(int weekday_number) {
  static const char* const kNames[] = {"Domingo",      "Segunda-feira", "Terça-feira",
                                       "Quarta-feira", "Quinta-feira",  "Sexta-feira",
                                       "Sábado"};
  if (weekday_number < 1 || weekday_number > 7) return {};
  return Ansi(kNames[weekday_number - 1]);
}

std::string HourMinuteText(TDateTime value) {
  const ClockTime t = DecodeTime(value);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d%c%02d", t.Hour, Regional().TimeSeparator, t.Minute);
  return buf;
}

std::string QuotedText(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    // O'Brien becomes 'O''Brien'.
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

std::string ShiftQuery(std::string_view time_text) {
  const std::string quoted = QuotedText(time_text);
  // One quoted text bounds both columns: the shift opens at or before it and closes at or after
  // it.
  return "SELECT * FROM turno WHERE (horaabertura <=" + quoted + " AND horafechamento >=" + quoted +
         ")";
}

TDateTime FirstDayOfMonth(TDateTime value) {
  const CivilDate d = DecodeDate(value);
  TDateTime first = 0;
  TryEncodeDate(d.Year, d.Month, 1, first);
  return first;
}

}  // namespace zel
