// The routines' pure rules: weekday names, shift query, due dates, rounding, notification body,
// the unattended closing's night.
#include <gtest/gtest.h>

#include "platform/ansi_text.h"
#include "platform/day_count.h"
#include "platform/exceptions.h"
#include "platform/regional_settings.h"
#include "routines/bookkeeping_texts.h"
#include "routines/fixed_payable_rules.h"
#include "routines/notification_body.h"
#include "routines/rounding.h"
#include "routines/unattended_night.h"

namespace zel {
namespace {

// Reports a date that fails to encode as a non-fatal failure, so the rest of the case still runs.
TDateTime Date(int y, int m, int d) {
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDate(y, m, d, v));
  return v;
}

// Weekdays are numbered from Sunday as 1 to Saturday as 7, and the name is looked up by that
// number. Numbers outside 1..7, such as 0 and 8, give an empty name.
TEST(Bookkeeping, WeekdayNamesFollowTheCalendar) {
  // 13/12/2026 is a Sunday; the week that follows it.
  const char* expected[] = {"Domingo",      "Segunda-feira", "Terça-feira", "Quarta-feira",
                            "Quinta-feira", "Sexta-feira",   "Sábado"};
  for (int i = 0; i < 7; ++i) {
    // The whole part of a TDateTime is the day, so adding 0.75 moves the time to 18:00 on the same
    // day.
    const TDateTime day = Date(2026, 12, 13) + i + 0.75;  // time of day does not matter
    EXPECT_EQ(WeekdayNumber(day), i + 1);
    EXPECT_EQ(WeekdayName(WeekdayNumber(day)), Ansi(expected[i]));
  }
  EXPECT_EQ(WeekdayNumber(0), 7);  // 30/12/1899 was a Saturday
  EXPECT_EQ(WeekdayName(0), "");
  EXPECT_EQ(WeekdayName(8), "");
}

TEST(Bookkeeping, ShiftQueryQuotesTheTimeText) {
  TDateTime nine_oh_five = 0;
  // 09:05:59 still gives "09:05" because the seconds are dropped, not rounded up to 09:06.
  ASSERT_TRUE(TryEncodeTime(9, 5, 59, 0, nine_oh_five));
  EXPECT_EQ(HourMinuteText(Date(2024, 6, 4) + nine_oh_five), "09:05");
  EXPECT_EQ(ShiftQuery("09:05"),
            "SELECT * FROM turno WHERE (horaabertura <='09:05' AND horafechamento >='09:05')");
  // An embedded single quote is doubled before the text is wrapped in quotes.
  EXPECT_EQ(QuotedText("a'b"), "'a''b'");
  // Noon on 29/02/2024 gives 01/02/2024 at midnight, so the time of day is dropped as well.
  EXPECT_EQ(FirstDayOfMonth(Date(2024, 2, 29) + 0.5), Date(2024, 2, 1));
  EXPECT_EQ(IsoDateText(Date(2024, 6, 1)), "2024-06-01");
}

// A nonzero first value, positive or negative, qualifies only while the flag is false. Zero never
// qualifies.
TEST(FixedPayables, QualifyingRule) {
  EXPECT_TRUE(SupplierQualifies(100, false));
  EXPECT_TRUE(SupplierQualifies(-50, false));
  EXPECT_FALSE(SupplierQualifies(0, false));
  EXPECT_FALSE(SupplierQualifies(100, true));
}

// The due day comes from the text, and the month and year come from the reference. Empty,
// non-numeric or zero text gives no date, as do trailing characters and a day past the month's
// end. February 2024 has a 29th and February 2023 does not.
TEST(FixedPayables, DueDateFromTheDueDayAndTheReferenceTail) {
  const std::string june = ReferenceDateText(Date(2024, 6, 1));
  ASSERT_EQ(june, "01/06/2024");
  struct Case {
    const char* diavenc;
    std::string reference;
    std::optional<TDateTime> due;
  } cases[] = {
      {"5", june, Date(2024, 6, 5)},      {"10", june, Date(2024, 6, 10)},
      {"05", june, Date(2024, 6, 5)},     {"30", june, Date(2024, 6, 30)},
      {"31", june, std::nullopt},  // June has 30 days
      {"30", "01/02/2024", std::nullopt}, {"29", "01/02/2024", Date(2024, 2, 29)},
      {"29", "01/02/2023", std::nullopt}, {"", june, std::nullopt},
      {"x", june, std::nullopt},          {"0", june, std::nullopt},
      {"1/", june, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DueDate(c.diavenc, c.reference), c.due) << c.diavenc;
}

// The text is right-aligned in ten characters and uses the regional decimal separator, which is a
// comma in these first checks.
TEST(Rounding, FixedPointTextThenBack) {
  EXPECT_EQ(FixedPointText(2, 3.14159), "      3,14");
  EXPECT_DOUBLE_EQ(RoundToDecimals(2, 3.14159), 3.14);
  EXPECT_DOUBLE_EQ(RoundToDecimals(0, 2.71828), 3);
  // Values round to the nearest integer, so -2.6 goes to -3. Results outside the int range, such
  // as 3e9, throw instead of wrapping.
  EXPECT_EQ(RoundToInt(16.6), 17);
  EXPECT_EQ(RoundToInt(16.4), 16);
  EXPECT_EQ(RoundToInt(17.0), 17);
  EXPECT_EQ(RoundToInt(-2.6), -3);
  EXPECT_THROW(RoundToInt(3e9), Exception);
  EXPECT_THROW(RoundToInt(1e300), Exception);
  // With '.' as the decimal separator only the text changes; RoundToInt gives the same result.
  ScopedRegionalSettings point({'.', ',', '/', ':', "dd/mm/yyyy", "hh:nn:ss"});
  EXPECT_EQ(FixedPointText(1, 2.25), "       2.2");  // exact binary 2.25: ties go to even
  EXPECT_EQ(RoundToInt(16.6), 17);
}

// The body is seven pieces: header, addressee, status line, an empty table's open and close tags,
// a break and the footer. Only the status line depends on the first argument.
TEST(Notification, SevenItemsByteForByte) {
  NotificationFacts facts{"Ana", "", "18:30:05", "12/12/2026", Ansi("Loja Centro"), "UTF-8"};
  const auto done = NotificationBody(true, facts);
  ASSERT_EQ(done.size(), 7u);
  EXPECT_EQ(done[0],
            "<html>\r\n<head>\r\n\r\n  <meta http-equiv=\"content-type\" content=\"text/html; "
            "charset=UTF-8\">\r\n</head>\r\n<body text=\"#000000\" bgcolor=\"#FFFFFF\">\r\n");
  EXPECT_EQ(done[1], "<p><b>A/C.:Ana / </b></p>");
  EXPECT_EQ(done[2],
            "<p style=\"color:#000000; background-color:#e2fd03;\"><b>Dovazodudo ra Vazazud : "
            "18:30:05 - 12/12/2026 - Loja Centro</b></p>");
  EXPECT_EQ(done[3], "<table>");
  EXPECT_EQ(done[4], "</table>");
  EXPECT_EQ(done[5], "<br />");
  EXPECT_EQ(done[6], "</body>\r\n</html>\r\n");
  const auto not_done = NotificationBody(false, facts);
  EXPECT_EQ(not_done[2],
            Ansi("<p style=\"color:#000000; background-color:#e2fd03;\"><b>Dovazodudo ra Vazazud "
                 "não foi efetuado por decisão do Usuario : 18:30:05 - 12/12/2026 - Loja "
                 "Centro</b></p>"));
}

// The unattended run's day: on time from the evening's first second to midnight, late (for the
// previous day) before it; the evening is read as HH:MM only.
TEST(UnattendedNight, TheEveningClosesItsDayAndAnEarlierStartIsLateForThePreviousOne) {
  // The evening is 21:30. The cases below are taken on 13/12/2026 at the times shown.
  TDateTime evening = 0;
  ASSERT_TRUE(TryParseTimeOfDay("21:30", evening));
  const TDateTime day = Date(2026, 12, 13);
  struct Case {
    int h, m, s;
    bool late;
    TDateTime closes;
  };
  // At 21:29:59, one second before the evening starts, the run is late and closes the 12th. At
  // 23:59:59 it is on time and closes the 13th.
  for (const Case& c :
       {Case{21, 30, 0, false, day}, Case{23, 59, 59, false, day}, Case{21, 29, 59, true, day - 1},
        Case{0, 0, 0, true, day - 1}, Case{8, 0, 0, true, day - 1}}) {
    TDateTime time = 0;
    ASSERT_TRUE(TryEncodeTime(c.h, c.m, c.s, 0, time));
    const UnattendedNight night = NightOfRun(day + time, evening);
    EXPECT_EQ(night.Late, c.late) << c.h << ":" << c.m << ":" << c.s;
    EXPECT_EQ(night.Day, c.closes) << c.h << ":" << c.m << ":" << c.s;
  }
  // Hours and minutes need exactly two digits each, joined by a colon. The hour must be 00..23 and
  // the minute 00..59.
  for (const char* wrong : {"24:00", "7:30", "07:60", "07-30", " 7:30", "07:3a", ""})
    EXPECT_FALSE(TryParseTimeOfDay(wrong, evening)) << wrong;
  // Midnight is accepted and encodes as 0.
  EXPECT_TRUE(TryParseTimeOfDay("00:00", evening));
  EXPECT_EQ(evening, 0.0);
}

}  // namespace
}  // namespace zel
