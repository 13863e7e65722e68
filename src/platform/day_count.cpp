/*
 * Converts between day-count values and civil dates through day numbers counted from 1970-01-01,
 * shifted by kEpochOffset so that 1899-12-30 is day 0. The encoders check every part and then
 * compute. The decoders round to the millisecond and read the date and the time of day from the
 * absolute value. Now keeps the local date and minute start per thread and adds the milliseconds
 * since then. The formatters use the regional separators or the fixed ISO forms, and the ISO
 * parsers check the shape before handing the digits to the encoders.
 */
#include "platform/day_count.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/number_text.h"
#include "platform/regional_settings.h"

namespace zel {
namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

// Days from 1970-01-01 to a civil date (proleptic Gregorian), and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are taken to start in March so that the leap day falls last; January and February count
  // in the year before.
  y -= m <= 2;
  // Floor division into 400-year eras of 146097 days, which also holds for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: for March, (153*0+2)/5 is 0; for January, (153*10+2)/5 is 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 gives y 1969, era 4 and doe 135080, so era*146097 + doe is 719468 and the result is
  // 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: shifts to the March-based count, splits it into eras and years of era,
// then recovers the month and day from the day of the year.
CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  return CivilDate{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

// Is -25569, so 1970-01-01 encodes as 0 - (-25569) = 25569 and decoding adds it back.
const int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  // February has 29 days only in leap years, so 29/2/1900 fails because 1900 is divisible by 100
  // but not by 400.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  value = static_cast<double>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffset);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    return false;
  // 06:00:00.000 gives 21600000 / 86400000 = 0.25.
  value = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMillisecondsPerDay;
  return true;
}

TDateTime CombineDateTime(TDateTime date, TDateTime time) {
  // Before the epoch the time is subtracted: date -1 (1899-12-29) with 0.25 gives -1.25.
  return date >= 0 ? date + time : date - time;
}

CivilDate DecodeDate(TDateTime value) {
  // Round to the millisecond first so 23:59:59.9999 does not fall on the wrong day.
  const double ms = std::round(std::fabs(value) * kMillisecondsPerDay);
  const double whole_days = std::floor(ms / kMillisecondsPerDay);
  // The whole days take the value's sign back: -1.25 gives 1.25 days, so -1, which is 1899-12-29.
  // The .25 is left to DecodeTime.
  const int64_t days = static_cast<int64_t>(value < 0 ? -whole_days : whole_days);
  return CivilFromDays(days + kEpochOffset);
}

ClockTime DecodeTime(TDateTime value) {
  const double ms_total = std::round(std::fabs(value) * kMillisecondsPerDay);
  // fmod keeps only the part below one day: 1.25 days leaves 21600000 ms, which splits into
  // 06:00:00.000.
  auto ms = static_cast<int64_t>(std::fmod(ms_total, kMillisecondsPerDay));
  ClockTime t;
  t.Millisecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  t.Second = static_cast<int>(ms % 60);
  ms /= 60;
  t.Minute = static_cast<int>(ms % 60);
  t.Hour = static_cast<int>(ms / 60);
  return t;
}

// The zone's offset from UTC changes only at whole minutes (daylight saving and zone changes), so
// the local date, hour and minute are looked up once per UTC minute and kept per thread; a closing
// asks for the time after every row, and the zone lookup costs more than the rest of the call.
TDateTime Now() {
  struct MinuteCache {
    std::int64_t Minute = INT64_MIN;  // UTC minutes since the epoch
    bool Usable = false;              // the local minute starts at second 0
    TDateTime Date = 0;
    double MinuteMs = 0;  // the local minute's first millisecond of the day
  };
  thread_local MinuteCache cache;
  const auto now = std::chrono::system_clock::now();
  const std::int64_t ms_total =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Floor division, so that within stays 0..59999 before 1970 too: -1 ms gives minute -1 and
  // within 59999.
  const std::int64_t minute = ms_total >= 0 ? ms_total / 60000 : -((-ms_total + 59999) / 60000);
  const auto within = static_cast<int>(ms_total - minute * 60000);  // 0..59999
  if (minute != cache.Minute) {
    // A local time with seconds 0 at the minute's start means the zone's offset is whole minutes.
    // Every instant in that minute is then the minute's start plus within.
    const auto secs = static_cast<std::time_t>(minute * 60);
    std::tm local{};
    localtime_r(&secs, &local);
    cache.Minute = minute;
    cache.Usable = local.tm_sec == 0 &&
                   TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, cache.Date);
    cache.MinuteMs = (local.tm_hour * 60.0 + local.tm_min) * 60000.0;
  }
  if (!cache.Usable) {  // a zone whose offset has seconds: the full lookup every time
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    TDateTime date = 0, time = 0;
    TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
    // A leap second's 60 becomes 59, which TryEncodeTime accepts; the milliseconds come from
    // within.
    TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, within % 1000,
                  time);
    return date + time;
  }
  // The same whole number of milliseconds TryEncodeTime divides, so the very same value.
  return cache.Date + (cache.MinuteMs + within) / kMillisecondsPerDay;
}

TDateTime Today() { return std::floor(Now()); }

std::string FormatDate(TDateTime value) {
  const CivilDate d = DecodeDate(value);
  const char sep = Regional().DateSeparator;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", d.Day, sep, d.Month, sep, d.Year);
  return buf;
}

std::string FormatTime(TDateTime value) {
  const ClockTime t = DecodeTime(value);
  const char sep = Regional().TimeSeparator;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", t.Hour, sep, t.Minute, sep, t.Second);
  return buf;
}

std::string FormatDateTime(TDateTime value) { return FormatDate(value) + " " + FormatTime(value); }

std::string IsoDateText(TDateTime value) {
  const CivilDate d = DecodeDate(value);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
  return buf;
}

namespace {

// The number of exactly `digits` ASCII digits at `text[at]`, or -1.
int DigitsAt(std::string_view text, std::size_t at, std::size_t digits) {
  // A field running past the end fails before substr is reached.
  if (at + digits > text.size()) return -1;
  const std::string_view part = text.substr(at, digits);
  for (char c : part)
    if (c < '0' || c > '9') return -1;
  std::int64_t number = 0;
  return TryTextToInt64(part, number) ? static_cast<int>(number) : -1;
}

}  // namespace

bool TryIsoDate(std::string_view text, TDateTime& value) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  const int year = DigitsAt(text, 0, 4), month = DigitsAt(text, 5, 2), day = DigitsAt(text, 8, 2);
  return year >= 0 && month >= 0 && day >= 0 && TryEncodeDate(year, month, day, value);
}

bool TryIsoTime(std::string_view text, TDateTime& value) {
  const std::size_t colon = text.find(':');
  // The first colon at index 1 or 2 gives one or two hour digits: "9:05:00" has size 1 + 6 = 7.
  if (colon != 1 && colon != 2) return false;
  if (text.size() != colon + 6 || text[colon + 3] != ':') return false;
  const int hour = DigitsAt(text, 0, colon), minute = DigitsAt(text, colon + 1, 2),
            second = DigitsAt(text, colon + 4, 2);
  return hour >= 0 && minute >= 0 && second >= 0 && TryEncodeTime(hour, minute, second, 0, value);
}

bool TryIsoDateTime(std::string_view text, TDateTime& value) {
  TDateTime day = 0, time = 0;
  // With 19 bytes the time part is 8 long, so here the hour always has two digits.
  if (text.size() != 19 || text[10] != ' ' || !TryIsoDate(text.substr(0, 10), day) ||
      !TryIsoTime(text.substr(11), time))
    return false;
  // Written only after both parts parse, so a failure leaves value unchanged.
  value = CombineDateTime(day, time);
  return true;
}

std::string IsoDateTimeText(TDateTime value) {
  const ClockTime t = DecodeTime(value);
  char buf[16];
  std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", t.Hour, t.Minute, t.Second);
  return IsoDateText(value) + buf;
}

}  // namespace zel
