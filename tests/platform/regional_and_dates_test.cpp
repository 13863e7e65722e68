#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/day_count.h"
#include "platform/regional_settings.h"

namespace zel {
namespace {

TEST(TextToFloat, UsesTheProcessWideSettings) {
  double value = 0;
  EXPECT_TRUE(TryTextToFloat("1,5", value));  // Brazilian default
  RegionalSettings point;
  point.DecimalSeparator = '.';
  ScopedRegionalSettings scoped(point);
  EXPECT_FALSE(TryTextToFloat("2,5", value));
  EXPECT_TRUE(TryTextToFloat("2.5", value));
  EXPECT_DOUBLE_EQ(value, 2.5);
}

TEST(DayCount, KnownDates) {
  TDateTime v = 0;
  ASSERT_TRUE(TryEncodeDate(1899, 12, 30, v));
  EXPECT_EQ(v, 0);
  ASSERT_TRUE(TryEncodeDate(1900, 1, 1, v));
  EXPECT_EQ(v, 2);
  ASSERT_TRUE(TryEncodeDate(2000, 2, 29, v));
  EXPECT_EQ(v, 36585);
  ASSERT_TRUE(TryEncodeDate(1, 1, 1, v));
  EXPECT_EQ(v, -693593);
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
  EXPECT_FALSE(TryEncodeDate(2023, 13, 1, v));
}

TEST(DayCount, DecodeRoundTripsOverTheWholeRange) {
  for (int year : {1, 1600, 1899, 1900, 1970, 2024, 9999}) {
    for (int month = 1; month <= 12; ++month) {
      TDateTime v = 0;
      const int day = DaysInMonth(year, month);
      ASSERT_TRUE(TryEncodeDate(year, month, day, v));
      const CivilDate d = DecodeDate(v);
      EXPECT_EQ(d.Year, year);
      EXPECT_EQ(d.Month, month);
      EXPECT_EQ(d.Day, day);
    }
  }
}

TEST(DayCount, TimeOfDayAndNegativeValues) {
  TDateTime date = 0, time = 0;
  ASSERT_TRUE(TryEncodeTime(6, 0, 0, 0, time));
  EXPECT_DOUBLE_EQ(time, 0.25);
  ASSERT_TRUE(TryEncodeDate(1899, 12, 29, date));
  const TDateTime before_epoch = CombineDateTime(date, time);
  EXPECT_DOUBLE_EQ(before_epoch, -1.25);
  EXPECT_EQ(FormatDateTime(before_epoch), "29/12/1899 06:00:00");
  EXPECT_EQ(IsoDateText(before_epoch), "1899-12-29");
  EXPECT_EQ(IsoDateTimeText(before_epoch), "1899-12-29 06:00:00");

  ASSERT_TRUE(TryEncodeDate(2026, 12, 12, date));
  ASSERT_TRUE(TryEncodeTime(23, 59, 59, 999, time));
  const ClockTime t = DecodeTime(date + time);
  EXPECT_EQ(t.Hour, 23);
  EXPECT_EQ(t.Second, 59);
  EXPECT_EQ(t.Millisecond, 999);
  EXPECT_EQ(FormatDate(date + time), "12/12/2026");
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, time));
}

// The ISO forms read back as they are written, and nothing else is taken for them.
TEST(DayCount, IsoTextsReadBack) {
  TDateTime value = 0;
  ASSERT_TRUE(TryIsoDateTime("2026-12-13 23:05:09", value));
  EXPECT_EQ(IsoDateTimeText(value), "2026-12-13 23:05:09");
  ASSERT_TRUE(TryIsoDate("1899-12-29", value));
  EXPECT_DOUBLE_EQ(value, -1);
  ASSERT_TRUE(TryIsoTime("6:00:00", value));
  EXPECT_DOUBLE_EQ(value, 0.25);
  ASSERT_TRUE(TryIsoTime("23:59:59", value));
  value = 7;
  for (const char* bad :
       {"2026-02-30", "2026-1-05", "2026-01-05x", "2026/01/05", "+026-01-05", "2026-01-05 10:00",
        "2026-01-05T10:00:00", "24:00:00", "10:60:00", "123:00:00", "10:0:00", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(TryIsoDate(bad, value) || TryIsoTime(bad, value) || TryIsoDateTime(bad, value));
  }
  EXPECT_EQ(value, 7);  // unchanged by a refusal
}

// The clock's local time, looked up the slow way: the zone conversion of this very moment.
TDateTime LocalNowTheSlowWay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&secs, &local);
  TDateTime date = 0, time = 0;
  TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
  TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms), time);
  return date + time;
}

// Now() keeps the zone's minute between calls; it must still read exactly what a full conversion
// reads, in a zone with a whole-minute offset and in one whose offset has seconds. Each zone is
// tried on a fresh thread (the kept minute belongs to the thread).
TEST(DayCount, NowMatchesTheFullZoneConversion) {
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz != nullptr ? old_tz : "";
  for (const char* zone : {"BRT3", "IST-5:30", "ODD-0:00:30"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    std::thread([zone] {
      for (int i = 0; i < 2000; ++i) {
        const TDateTime before = LocalNowTheSlowWay();
        const TDateTime now = Now();
        const TDateTime after = LocalNowTheSlowWay();
        ASSERT_LE(before, now) << zone;
        ASSERT_LE(now, after) << zone;
      }
    }).join();
  }
  if (old_tz != nullptr)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace zel
