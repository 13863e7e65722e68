// Day-count date and time values: whole days since 30 December 1899, the time of day as the
// fraction (0.5 is noon). Values before the epoch are negative; their fraction still counts forward
// from midnight (-1.25 is 29/12/1899 06:00), as the stored data expects.
//
// Valid dates run from 1/1/1 to 31/12/9999. Encoders return false for an impossible date or time
// instead of raising, so callers decide on the error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

using TDateTime = double;

struct CivilDate {
  int Year = 0;   // 1..9999
  int Month = 0;  // 1..12
  int Day = 0;    // 1..31
};

struct ClockTime {
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, TDateTime& value);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value);
// Combines a date part and a time part the way the stored values expect (the time fraction moves
// away from zero for dates before the epoch).
TDateTime CombineDateTime(TDateTime date, TDateTime time);

CivilDate DecodeDate(TDateTime value);
ClockTime DecodeTime(TDateTime value);  // rounded to the millisecond

// The local date and time now, and today at midnight.
TDateTime Now();
TDateTime Today();

// Texts in the regional formats (dd/mm/yyyy and hh:nn:ss with the current separators).
std::string FormatDate(TDateTime value);
std::string FormatTime(TDateTime value);
std::string FormatDateTime(TDateTime value);  // date, one blank, time

// Texts in the fixed ISO forms SQL and logs use, whatever the regional settings: YYYY-MM-DD and
// YYYY-MM-DD HH:MM:SS.
std::string IsoDateText(TDateTime value);
std::string IsoDateTimeText(TDateTime value);

// The same forms read back: YYYY-MM-DD as a whole day, YYYY-MM-DD HH:MM:SS, and a time of day
// H:MM:SS (one or two hour digits). False, with `value` unchanged, for any other text or an
// impossible date or time.
bool TryIsoDate(std::string_view text, TDateTime& value);
bool TryIsoDateTime(std::string_view text, TDateTime& value);
bool TryIsoTime(std::string_view text, TDateTime& value);

}  // namespace zel
