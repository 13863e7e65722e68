// One value type for parameters and record values, and its conversions under the Brazilian C
// locale (decimal comma), which must not leak into stored or sent numbers.
#include <gtest/gtest.h>

#include "datacore/db_params.h"
#include "datacore/fmt_bcd.h"
#include "datacore/sql_literals.h"
#include "datacore/variant.h"
#include "mem_records_fixture.h"
#include "platform/ansi_text.h"
#include "platform/regional_settings.h"
#include "support/brazilian_c_locale.h"

namespace zel {
namespace {

using ValueModel = test::BrazilianCLocale;

// Record buffer with one column of each numeric and boolean kind.
class NumberRecords : public TMemRecords {
 public:
  // Preco holds 10 digits with 2 after the point, which leaves 8 before it; the fields are added
  // before Open.
  NumberRecords() {
    auto decimal = test::MakeField("Preco", dtFMTBCD, 10);
    decimal->Scale = 2;
    AddField(test::MakeField("Inteiro", dtInteger));
    AddField(std::move(decimal));
    AddField(test::MakeField("Flag", dtBoolean));
    AddField(test::MakeField("Valor", dtFloat));
    Open();
  }
  // Writes `value` into column `name` of a fresh record and reads it back.
  TVariant RoundTrip(const char* name, const TVariant& value) {
    // Each call works on a new record buffer of its own.
    TRecordBuffer buffer = NewRecordBuffer();
    SetValue(buffer.Data(), FieldByName(name), value);
    return GetValue(buffer.Data(), FieldByName(name));
  }
};

TEST_F(ValueModel, TrueIsOneWhereverItBecomesANumber) {
  EXPECT_EQ(TVariant(true).AsInt64(), 1);
  EXPECT_EQ(TVariant(true).AsFloat(), 1.0);
  NumberRecords records;
  EXPECT_EQ(records.RoundTrip("Inteiro", true), TVariant(1));
  EXPECT_EQ(records.RoundTrip("Valor", true), TVariant(1.0));
  // -1 stored into the boolean column reads back as true, and the text "false" reads back as
  // false.
  EXPECT_EQ(records.RoundTrip("Flag", TVariant(-1)), TVariant(true));
  EXPECT_EQ(records.RoundTrip("Flag", "false"), TVariant(false));
  TDbParams params;
  params.Add(TDbParam("n", TFieldType::ftInteger)).Value = true;
  // A true bound to an integer parameter renders as 1 in the SQL literal.
  EXPECT_EQ(RenderLiteral(dtInteger, BindParams(params)[0].Value, false, {}), "1");
}

TEST_F(ValueModel, DecimalsKeepTheirFractionUnderTheCommaLocale) {
  NumberRecords records;
  // FMTBcd goes through text inside the buffer: a C-locale "12,50" would overflow.
  EXPECT_EQ(records.RoundTrip("Preco", 12.5), TVariant(12.5));
  // -0.126 is rounded to the column's 2 decimals, giving -0.13. 123456789 needs 9 integer digits
  // where 8 fit, so it throws.
  EXPECT_EQ(records.RoundTrip("Preco", -0.126), TVariant(-0.13));
  EXPECT_THROW(records.RoundTrip("Preco", 123456789.0), Exception);
  TBcd bcd;
  // The text-to-BCD conversion takes the separator as an argument, and both trailing digits of
  // "12.50" survive the round trip.
  ASSERT_TRUE(TryTextToBcd("12.50", '.', bcd));
  EXPECT_EQ(BcdToText(bcd), "12.50");
}

TEST_F(ValueModel, TextsFollowTheRegionalSettingsNotTheCLocale) {
  RegionalSettings point;
  point.DecimalSeparator = '.';
  {
    ScopedRegionalSettings scoped(point);
    EXPECT_EQ(TVariant(12.5).AsString(), "12.5");
    EXPECT_EQ(TVariant("12.50").AsFloat(), 12.5);
    // With the point in force, the comma form is not a number.
    EXPECT_THROW(TVariant("12,50").AsFloat(), EVariantError);
  }
  RegionalSettings comma;  // the Brazilian defaults
  ScopedRegionalSettings scoped(comma);
  EXPECT_EQ(TVariant(12.5).AsString(), "12,5");
  EXPECT_EQ(TVariant("12,50").AsFloat(), 12.5);
  EXPECT_EQ(TVariant(" 7 ").AsInt64(), 7);
  EXPECT_EQ(TVariant("2,5").AsInt64(), 2);  // ties to even
  // Dates print as day/month/year with the time, so the half day 0.5 shows as 12:00:00. A date
  // written without a time reads back as the whole day number.
  EXPECT_EQ(TVariant(TDateValue{45435.5}).AsString(), "23/05/2024 12:00:00");
  EXPECT_EQ(TVariant("23/05/2024").AsDateTime(), 45435);
  EXPECT_EQ(TVariant(u"a\u00E7\u00E3o").AsString(), Ansi("ação"));
  EXPECT_THROW(TVariant("abc").AsInt64(), EVariantError);
  EXPECT_THROW(TVariant(TBytes{"1"}).AsFloat(), EVariantError);
}

TEST_F(ValueModel, LiteralsAndParametersWriteThePoint) {
  TLiteralOptions options;
  // Literals use the point whatever the regional separator is. The BCD text "12,34567" is read
  // with the comma and comes out as "12.3457".
  EXPECT_EQ(RenderLiteral(dtFloat, 1234.5, false, options), "1234.5");
  EXPECT_EQ(RenderLiteral(dtFMTBCD, 0.1, false, options), "0.1");
  EXPECT_EQ(RenderLiteral(dtBCD, "12,34567", false, options), "12.3457");
  TDbParams params;
  params.Add(TDbParam("d")).SetAsDate(45435.75);
  params.Add(TDbParam("t")).SetAsString("23/05/2024");
  // Switching the type to ftDate after SetAsString makes binding read the text as a date. Both
  // parameters then render as the same date literal, with the first one's 0.75 day fraction
  // dropped.
  params[1].DataType = TFieldType::ftDate;
  const std::vector<TParamDesc> bound = BindParams(params);
  EXPECT_EQ(RenderLiteral(bound[0].DataType, bound[0].Value, false, options), "'2024-05-23'");
  EXPECT_EQ(RenderLiteral(bound[1].DataType, bound[1].Value, false, options), "'2024-05-23'");
}

TEST_F(ValueModel, KindsAreExact) {
  // Equality compares the kind too: integer 1 differs from 1.0, and text differs from bytes. Get
  // requires the exact kind.
  EXPECT_NE(TVariant(1), TVariant(1.0));
  EXPECT_NE(TVariant("1"), TVariant(TBytes{"1"}));
  EXPECT_EQ(TVariant(TDateValue{2}).Get<TDateValue>().Days, 2);
  EXPECT_THROW(TVariant(2.0).Get<TDateValue>(), EVariantError);
  EXPECT_TRUE(TVariant(u"x").IsText());
  EXPECT_EQ(TVariant().AsString(), "");
}

}  // namespace
}  // namespace zel
