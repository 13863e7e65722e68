// Pure pieces of the start-up bookkeeping: weekday names, the "HH:NN" time text, the shift query
// and the first day of the month. Texts are system text (Windows-1252).
#pragma once

#include <string>
#include <string_view>

#include "platform/day_count.h"

namespace zel {

// 1 = Sunday ... 7 = Saturday.
int WeekdayNumber(TDateTime date);
// "Domingo", "Segunda-feira", ..., "Sábado" for 1..7; the empty text for any other number.
std::string WeekdayName(int weekday_number);

// The time of day as "HH:NN" (two-digit 24-hour hour, the regional time separator, minutes).
std::string HourMinuteText(TDateTime value);

// `text` enclosed in single quotes, every inner single quote doubled.
std::string QuotedText(std::string_view text);

// The query for the shift whose opening and closing texts enclose `time_text`.
std::string ShiftQuery(std::string_view time_text);

// Day 1 of the month of `value`, time of day zero.
TDateTime FirstDayOfMonth(TDateTime value);

}  // namespace zel
