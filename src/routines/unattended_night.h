// Which day an unattended closing is about, and whether that day is closed.
//
// The unattended run closes the day on which it starts, and only in that day's evening: at or
// after the time of day its timer is set for (`EveningFrom`, 23:00 unless told otherwise). That
// run records the end stock of its day that evening; it stamps its copy with that day, and the
// copy must begin before midnight (a run that waited for a lock past midnight copies nothing: the
// stock it would copy is no longer that day's end stock, nor the end stock of the new day).
//
// A run that starts before the evening time (the timer's catch-up at boot when the machine was
// off at the set time) is late for the previous day: it copies nothing (the stock of the morning
// is not the previous day's end stock, and the new day's closing belongs to its own evening). It
// looks whether the previous day was closed and reports it as missed when it was not.
//
// Whether a day is closed is asked of FindClosingOfDay (routines/completed_closing.h), as the
// window, `zelcheck closing` and the history ask it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/day_count.h"
#include "routines/completed_closing.h"

namespace zel {

struct RoutineContext;

// The evening's start shipped with the timer (zel-fechamento-auto.timer: 23:00).
inline constexpr TDateTime kDefaultEveningFrom = 23.0 / 24.0;

struct UnattendedNight {
  bool Late = false;  // started before the evening time: a catch-up for the previous day
  TDateTime Day = 0;  // the day it closes (on time) or reports on (late)
};

// `started`: when the run started; `evening_from`: a time of day (fraction of a day).
UnattendedNight NightOfRun(TDateTime started, TDateTime evening_from);

// What the history holds for `day`, whatever branch code its rows carry (as the day's closing is
// told apart): rows and value at cost (quantity x cost). Zero rows for a day without any.
// Database errors propagate as EDbError.
struct DayHistory {
  std::int64_t Rows = 0;
  double CostValue = 0;
};
DayHistory DayHistoryOf(RoutineContext& context, TDateTime day);

// "HH:MM" (00:00..23:59) as a time of day; false for anything else.
bool TryParseTimeOfDay(std::string_view text, TDateTime& time_of_day);

}  // namespace zel
