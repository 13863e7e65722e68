// Text values of MySQL rows converted into the record buffer.
#include "mysql/wire/column_values.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "datacore/db_error.h"
#include "mysql/wire/exception.h"
#include "mysql/wire/wire.h"
#include "platform/day_count.h"
#include "platform/exceptions.h"

namespace zel {
namespace {

using namespace mysql_column;
using Row = std::vector<std::optional<std::string_view>>;

// Encodes a calendar date with TryEncodeDate and records a test failure if the date is refused,
// returning 0 in that case; the tests use it to get expected day counts instead of writing raw
// numbers.
double Date(int y, int m, int d) {
  double v = 0;
  EXPECT_TRUE(TryEncodeDate(y, m, d, v));
  return v;
}

// A record buffer described from MySQL columns and filled the way a fetch fills it.
class Result {
 public:
  // Each column becomes a field whose index is its position. A pointer to the field is taken
  // before the field is moved into the records, because the moved-from handle no longer holds it.
  explicit Result(std::vector<TMySqlColumnDesc> columns, TMySqlFieldOptions options = {})
      : options_(options) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      auto field = DescribeMySqlColumn(columns[i], static_cast<int>(i), options_);
      // fields_ holds one pointer per column in column order; Fetch, FetchPackets and At look
      // columns up by that number.
      fields_.push_back(field.get());
      records.AddField(std::move(field));
    }
    // Opened only after every column has its field.
    records.Open();
  }

  // Fetches the rows in blocks of `fetch_rows`.
  void Fetch(const std::vector<Row>& rows, int fetch_rows = 3) {
    // Counts the rows already handed out. The lambda captures it by reference, so it keeps its
    // value across FetchMySqlBlock calls.
    std::size_t next = 0;
    // Copies the next row into the fetch's row and returns false once every row has been given.
    auto source = [&](TMySqlRowValues& row) {
      if (next == rows.size()) return false;
      row = rows[next++];
      return true;
    };
    // Each call is asked for up to fetch_rows rows. The loop repeats until the call returns false,
    // so five rows with the default of 3 take at least two calls.
    while (FetchMySqlBlock(records, fields_, fetch_rows, source, options_)) {
    }
  }

  // Fetches the rows as text row packets, read straight into the records.
  void FetchPackets(const std::vector<ByteVector>& packets, int fetch_rows = 3) {
    // Built once per call from the same field list the value path uses; every packet's Store
    // shares it.
    std::vector<TMySqlColumnPlan> plan;
    PlanMySqlColumns(fields_, plan);
    struct Source {
      Result& r;
      const std::vector<TMySqlColumnPlan>& plan;
      const std::vector<ByteVector>& packets;
      std::size_t next = 0;
      // Next advances before Store runs, so Store reads packets[next - 1], the packet Next has
      // just accepted.
      bool Next() {
        if (next == packets.size()) return false;
        ++next;
        return true;
      }
      // Decodes the packet's values directly into the record memory given by FetchMySqlBlock, with
      // no intermediate row of text views.
      void Store(std::uint8_t* record) {
        StoreMySqlTextRow(r.records, record, plan, packets[next - 1], r.options_);
      }
    } source{*this, plan, packets};
    // This overload takes the source object, not the fields and a lambda; the plan already carries
    // what the fields gave.
    while (FetchMySqlBlock(records, fetch_rows, source)) {
    }
  }

  // SetRecNo is one-based, so row 0 is record 1. The value is read from the current record through
  // the column's own field.
  TVariant At(int row, int column) {
    records.SetRecNo(row + 1);
    return records.GetValue(records.CurrentRecord(), *fields_[static_cast<std::size_t>(column)]);
  }

  // Public so the tests can inspect raw record bytes, block counts and record counts.
  TMemRecords records;

 private:
  // Kept so that both fetch paths convert values under the same options the fields were described
  // with.
  TMySqlFieldOptions options_;
  std::vector<const TMySQLFieldDesc*> fields_;
};

// The name is built from the type number, so a kTime column is named "col11", as the time-format
// error test below expects.
TMySqlColumnDesc ValueColumn(int type, std::uint64_t length, std::uint32_t flags = 0,
                             int decimals = 0) {
  TMySqlColumnDesc c;
  c.Name = c.OrgName = "col" + std::to_string(type);
  c.Table = c.OrgTable = "t";
  c.Type = type;
  c.Length = length;
  c.Flags = flags;
  c.Decimals = decimals;
  // Every column gets the same charset number; the Unicode test overrides it on its own columns.
  c.CharsetNr = 8;
  return c;
}

// A TINYINT of length 1 is read as a boolean. Every nonzero text, including "7" and "-1", gives
// true, and NULL stays NULL.
TEST(MySqlColumnValues, TinyIntOneIsABoolean) {
  Result r({ValueColumn(kTiny, 1)});
  r.Fetch({{"1"}, {"7"}, {"0"}, {"-1"}, {std::nullopt}});
  EXPECT_EQ(r.At(0, 0).Get<bool>(), true);
  EXPECT_EQ(r.At(1, 0).Get<bool>(), true);
  EXPECT_EQ(r.At(2, 0).Get<bool>(), false);
  EXPECT_EQ(r.At(3, 0).Get<bool>(), true);
  EXPECT_TRUE(r.At(4, 0).IsNull());
  // Stored as -1 in 16 bits.
  r.records.SetRecNo(1);
  std::int16_t raw;
  // Offset places the field inside the current record; two bytes are copied because the value is
  // 16 bits wide.
  std::memcpy(&raw, r.records.CurrentRecord() + r.records.Fields()[0]->Offset, 2);
  EXPECT_EQ(raw, -1);
}

// Each signed width is checked at both ends. The unsigned 32-bit column must give 4294967295 as a
// positive 64-bit value, and YEAR reads as a plain integer.
TEST(MySqlColumnValues, IntegersOfEveryWidth) {
  Result r({ValueColumn(kTiny, 4), ValueColumn(kTiny, 3, kUnsignedFlag), ValueColumn(kShort, 6),
            ValueColumn(kLong, 11), ValueColumn(kLong, 10, kUnsignedFlag),
            ValueColumn(kLongLong, 20), ValueColumn(kYear, 4)});
  r.Fetch({{"-128", "255", "-32768", "-2147483648", "4294967295", "-9223372036854775808", "2024"},
           {"127", "0", "32767", "2147483647", "0", "9223372036854775807", "1901"}});
  EXPECT_EQ(r.At(0, 0).Get<std::int64_t>(), -128);
  EXPECT_EQ(r.At(0, 1).Get<std::int64_t>(), 255);
  EXPECT_EQ(r.At(0, 2).Get<std::int64_t>(), -32768);
  EXPECT_EQ(r.At(0, 3).Get<std::int64_t>(), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(r.At(0, 4).Get<std::int64_t>(), 4294967295);  // widened, not negative
  EXPECT_EQ(r.At(0, 5).Get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(r.At(1, 5).Get<std::int64_t>(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(r.At(0, 6).Get<std::int64_t>(), 2024);
  EXPECT_EQ(r.At(1, 3).Get<std::int64_t>(), 2147483647);
}

// The texts are built as string_view with explicit lengths so that the zero bytes count as part of
// the value.
TEST(MySqlColumnValues, BitColumnsAreBigEndianNumbers) {
  Result r({ValueColumn(kBit, 16), ValueColumn(kBit, 1)});
  r.Fetch({{std::string_view("\x01\x02", 2), std::string_view("\x01", 1)},
           {std::string_view("\x00\x00", 2), std::string_view("\x00", 1)}});
  // The bytes 0x01 then 0x02 read most significant first, giving 0x0102 = 258.
  EXPECT_EQ(r.At(0, 0).Get<std::int64_t>(), 0x0102);
  EXPECT_EQ(r.At(0, 1).Get<std::int64_t>(), 1);
  EXPECT_EQ(r.At(1, 0).Get<std::int64_t>(), 0);
  // Eight bytes fill all 64 bits, top bit included; the result is compared as unsigned so that the
  // high bit is not a sign.
  EXPECT_EQ(ParseMySqlBits(std::string_view("\x80\x00\x00\x00\x00\x00\x00\x01", 8)),
            0x8000000000000001ull);
}

// Both the fixed-point column (2 decimals) and the DOUBLE column must give exactly the nearest
// double, including at the largest finite double.
TEST(MySqlColumnValues, DecimalAndFloatTexts) {
  Result r({ValueColumn(kNewDecimal, 12, 0, 2), ValueColumn(kDouble, 22, 0, 31)});
  r.Fetch({{"1234.50", "-1.5e-3"}, {"-0.01", "1.7976931348623157e308"}, {"99999999.99", "0.1"}});
  EXPECT_EQ(r.At(0, 0).Get<double>(), 1234.5);
  EXPECT_EQ(r.At(0, 1).Get<double>(), -0.0015);
  EXPECT_EQ(r.At(1, 0).Get<double>(), -0.01);
  EXPECT_EQ(r.At(1, 1).Get<double>(), std::numeric_limits<double>::max());
  EXPECT_EQ(r.At(2, 0).Get<double>(), 99999999.99);
  EXPECT_EQ(r.At(2, 1).Get<double>(), 0.1);
}

// Accepted forms include a leading "+", a bare trailing point ("1.") and a bare leading point
// (".5").
TEST(MySqlColumnValues, FloatParserNearestDoubleAndErrors) {
  const struct {
    const char* text;
    double expected;
  } good[] = {{"0", 0},
              {"+12", 12},
              {"-0.5", -0.5},
              {"12345678901234567", 12345678901234567.0},
              {"1E3", 1000},
              {"2e-2", 0.02},
              {"1.", 1},
              {".5", 0.5},
              {"-123.456", -123.456},
              {"0.000000000000001", 1e-15},
              {"999999999999999", 999999999999999.0},
              {"1234567890.123456", 1234567890.123456},
              {"3.14159265358979323846", 3.141592653589793},
              // More integer digits than the parser accumulates still keep their magnitude.
              {"1234567890123456789012345678901234567890", 1.2345678901234568e39}};
  // EXPECT_EQ compares exactly, so every good text must give the nearest double, not one close to
  // it.
  for (const auto& g : good) EXPECT_EQ(ParseMySqlFloat(g.text), g.expected) << g.text;
  const struct {
    const char* text;
    const char* error;
  } bad[] = {{"", "'' is not a valid floating point value"},
             {"1,5", "'1,5' is not a valid floating point value"},
             {"-", "'-' is not a valid floating point value"},
             {"1.2.3", "'1.2.3' is not a valid floating point value"},
             {"abc", "'abc' is not a valid floating point value"},
             {"1e", "'' is not a valid integer value"},
             {"1e+x", "'+x' is not a valid integer value"}};
  // For mantissa errors the message quotes the whole text. For exponent errors it quotes only what
  // follows the "e" and calls it an integer, so "1e" reports '' and "1e+x" reports '+x'.
  for (const auto& b : bad) {
    try {
      ParseMySqlFloat(b.text);
      ADD_FAILURE() << b.text;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), b.error);
    }
  }
}

// Empty text and a lone "-" give 0, and reading stops at the first non-digit without an error.
// 10^20 - 1 minus 5 * 2^64 is 7766279631452241919, the wrapped value expected below.
TEST(MySqlColumnValues, IntegerDigitsEightAtATimeAndOneByOne) {
  // Runs of eight digits are read at once; a run cut by any other byte, or shorter than eight,
  // digit by digit: the value is the same either way, wrapping as the digits would.
  const struct {
    const char* text;
    std::int64_t expected;
  } cases[] = {{"", 0},
               {"-", 0},
               {"7", 7},
               {"12345678", 12345678},
               {"-12345678", -12345678},
               {"123456789", 123456789},
               {"1234567812345678", 1234567812345678},
               {"00000000000000000042", 42},
               {"1234x678", 1234},
               {"12345678x9", 12345678},
               {"1234567:", 1234567},  // the bytes on either side of the digits
               {"1234567/", 1234567},
               {"123 4567890", 123},
               {"99999999999999999999", 7766279631452241919},  // wraps modulo 2^64
               {"12345678901234567890123", 4807115922877859019}};
  for (const auto& c : cases) EXPECT_EQ(ParseMySqlInt64(c.text), c.expected) << c.text;
  // 4294967297 is 2^32 + 1, so 32-bit wrapping leaves 1.
  EXPECT_EQ(ParseMySqlInt32("4294967297"), 1);
  EXPECT_EQ(ParseMySqlInt32("-2147483648"), std::numeric_limits<std::int32_t>::min());
}

// std::from_chars is the reference for every text, so each case checks the float reader against a
// correctly rounded conversion.
TEST(MySqlColumnValues, PlainDecimalsGiveTheNearestDouble) {
  // Texts of up to 15 digits are read by the plain reader, longer ones and exponents by the
  // general one; both must give the double nearest to the text, as a correctly rounded
  // conversion does, whatever the digit count, the point's place and the sign.
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "-0.0",
                                    "+0.25",
                                    "12345678",
                                    "1234567.8",
                                    "0.12345678",
                                    "12345678.9",
                                    "99999999.99",
                                    "123456789012345",
                                    "12345678901234.5",
                                    "0.000000000000001",
                                    "1234567890123456",
                                    "9007199254740993",
                                    "0.1234567890123456789",
                                    "142857.142857143",
                                    "-14285.714285714",
                                    "00000000000000000001.5",
                                    "1.5e10",
                                    "-7.25E-3"};
  // Every digit count from 1 to 18, the point in every place.
  const std::string digits = "987654321098765432";
  // Even digit counts get a minus sign, and the point moves from the front to the back. For
  // example, n = 3 with point 1 gives "9.87", and n = 2 with point 0 gives "-.98".
  for (std::size_t n = 1; n <= digits.size(); ++n)
    for (std::size_t point = 0; point <= n; ++point)
      texts.push_back((n % 2 == 0 ? "-" : "") + digits.substr(0, point) + "." +
                      digits.substr(point, n - point));
  for (const std::string& text : texts) {
    // from_chars refuses a leading "+", so it is dropped for the reference only; ParseMySqlFloat
    // still gets the full text.
    const std::string_view number = text[0] == '+' ? std::string_view(text).substr(1) : text;
    double expected = 0;
    ASSERT_EQ(std::from_chars(number.data(), number.data() + number.size(), expected).ec,
              std::errc())
        << text;
    const double value = ParseMySqlFloat(text);
    EXPECT_EQ(value, expected) << text;
    // EXPECT_EQ treats -0 and 0 as equal, so the sign bit is compared on its own.
    EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;  // -0 stays negative
  }
  // A non-digit inside a run of eight is refused, not read past.
  for (const char* bad : {"1234567x", "12345678.1234x678", "1234-5678"}) {
    try {
      ParseMySqlFloat(bad);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()),
                "'" + std::string(bad) + "' is not a valid floating point value");
    }
  }
}

// The double std::from_chars gives for the whole of `text` (a leading "+" dropped), or nullopt
// when it does not take the whole text.
std::optional<double> CorrectlyRounded(std::string_view text) {
  // A leading "+" is dropped because from_chars does not accept one, and a second "+" after it is
  // refused.
  const std::string_view number = !text.empty() && text[0] == '+' ? text.substr(1) : text;
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // A parse that stops short ("1.2.3" stops after "1.2") is refused, and so is the empty text. Any
  // exponent, infinity or NaN letter is also refused, so only plain decimals count as valid.
  if (ec != std::errc() || end != number.data() + number.size() || number.empty() ||
      number[0] == '+' || number.find_first_of("eEinIN") != std::string_view::npos)
    return std::nullopt;
  return value;
}

// Compares the float reader with the correctly rounded conversion, bit for bit (so -0 stays
// negative); a text that conversion refuses must be refused.
void ExpectSameAsCorrectlyRounded(const std::string& text) {
  // nullopt means the float reader must throw for this text.
  const std::optional<double> expected = CorrectlyRounded(text);
  try {
    const double value = ParseMySqlFloat(text);
    ASSERT_TRUE(expected.has_value()) << "'" << text << "' was read as " << value;
    // memcmp compares the bit patterns, so 0 and -0 count as different here.
    ASSERT_EQ(std::memcmp(&value, &*expected, sizeof value), 0)
        << "'" << text << "': " << value << " against " << *expected;
  } catch (const Exception& e) {
    // A throw passes only when the reference also refuses the text.
    ASSERT_FALSE(expected.has_value()) << "'" << text << "': " << e.what();
  }
}

// 1 + 11 + 121 + 1331 + 14641 + 161051 = 177156 texts, the empty one included. With three signs
// each, that is 531468 comparisons against from_chars.
TEST(MySqlColumnValues, ShortDecimalsReadAsTheCorrectlyRoundedConversionReadsThem) {
  // Every text of up to five digits and points, with every sign.
  const std::string alphabet = "0123456789.";
  std::vector<std::string> texts = {""};
  for (int length = 1; length <= 5; ++length) {
    std::vector<std::string> longer;
    // Only texts exactly one character shorter are extended, so no text is produced twice.
    for (const std::string& t : texts)
      if (static_cast<int>(t.size()) == length - 1)
        for (char c : alphabet) longer.push_back(t + c);
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  // ASSERT_NO_FATAL_FAILURE stops the test at the first text that differs, instead of reporting
  // thousands of them.
  for (const std::string& t : texts)
    for (const char* sign : {"", "-", "+"})
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsCorrectlyRounded(sign + t));
  // Random prices, quantities and codes of up to 18 digits, as the server writes them and with
  // trailing or leading zeros ("49.9000", "007").
  std::mt19937_64 random(20261214);
  for (int i = 0; i < 200000; ++i) {
    // 1 to 18 digits. A quarter of the texts get a minus sign.
    const int digits = 1 + static_cast<int>(random() % 18);
    std::string text = random() % 4 == 0 ? "-" : "";
    for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
    // point counts the digits after the decimal point and is inserted from the end. For "12345",
    // point 2 gives "123.45" and point 5 gives ".12345"; digits + 1 leaves no point.
    const int point = static_cast<int>(random() % (digits + 2));
    if (point <= digits) text.insert(text.size() - static_cast<std::size_t>(point), ".");
    // One text in eight gets "0000" appended after the point is placed, giving trailing fraction
    // zeros or a larger integer.
    if (random() % 8 == 0) text += "0000";
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsCorrectlyRounded(text));
  }
}

// 23:59:59 is 86399/86400 of a day. "0x" for the month reads as 0 and is refused, while "1x" and
// "1a" keep their leading digit. Text after the date, and a "T" in place of the space, are
// accepted.
TEST(MySqlColumnValues, DatesReadWholeOrFieldByField) {
  // A date or date-time of digits in the server's layout is read at once; any other byte sends
  // it to the field-by-field reader, which skips it. Both give the same values and refuse the
  // same invalid dates.
  const double noon = 0.5;
  const struct {
    int type, length;
    const char* text;
    std::optional<double> expected;
  } cases[] = {
      {kDate, 10, "2024-03-05", Date(2024, 3, 5)},
      {kDate, 10, "2024-02-29", Date(2024, 2, 29)},
      {kDate, 10, "2023-02-29", std::nullopt},
      {kDate, 10, "0000-00-00", std::nullopt},
      {kDate, 10, "2024-0x-05", std::nullopt},  // month "0x" reads 0
      {kDate, 10, "2024-1x-05", Date(2024, 1, 5)},
      {kDate, 10, "2024-03-05 trailing", Date(2024, 3, 5)},
      {kDateTime, 19, "2024-03-05 12:00:00", Date(2024, 3, 5) + noon},
      {kDateTime, 19, "2024-03-05 23:59:59", Date(2024, 3, 5) + 86399 / 86400.0},
      {kDateTime, 19, "2024-03-05 24:00:00", std::nullopt},
      {kDateTime, 19, "0000-00-00 00:00:00", std::nullopt},
      {kDateTime, 19, "1899-12-29 12:00:00", -1.5},  // before the epoch the time counts down
      {kDateTime, 19, "2024-03-05 1a:00:00", Date(2024, 3, 5) + 1 / 24.0},
      {kDateTime, 19, "2024-03-05T12:00:00", Date(2024, 3, 5) + noon},
      {kTimestamp, 19, "2024-03-05 12:00:00", Date(2024, 3, 5) + noon},
  };
  for (const auto& c : cases) {
    // The declared length is passed along with the type; refused and zero dates come back as
    // nullopt, not as an exception.
    const std::optional<double> value = ParseMySqlDateTime(c.type, c.length, c.text);
    ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.text;
    if (value) {
      EXPECT_DOUBLE_EQ(*value, *c.expected) << c.text;
    }
  }
}

// With BCD, 4 decimals round 12345678901.23456 to 12345678901.2346, and -0.00005 rounds away from
// zero to -0.0001.
TEST(MySqlColumnValues, DecimalKindsKeepTheirDigits) {
  TMySqlFieldOptions bcd;
  bcd.EnableBCD = true;
  Result b({ValueColumn(kNewDecimal, 17, 0, 4)}, bcd);
  b.Fetch({{"12345678901.23456"}, {"-0.00005"}});
  EXPECT_EQ(b.At(0, 0).Get<double>(), 12345678901.2346);  // rounded to 4 places
  EXPECT_EQ(b.At(1, 0).Get<double>(), -0.0001);

  TMySqlFieldOptions fmt;
  // With FMTBCD, 2 decimals round -0.005 to -0.01. 9999999999.994 (10 integer digits) fits, while
  // 99999999999.995 has 11 integer digits and raises.
  fmt.EnableFMTBCD = true;
  Result f({ValueColumn(kNewDecimal, 12, 0, 2)}, fmt);
  f.Fetch({{"1234.5"}, {"-0.005"}, {"9999999999.994"}});
  EXPECT_EQ(f.At(0, 0).Get<double>(), 1234.5);
  EXPECT_EQ(f.At(1, 0).Get<double>(), -0.01);  // half away from zero
  EXPECT_EQ(f.At(2, 0).Get<double>(), 9999999999.99);
  EXPECT_THROW(f.Fetch({{"99999999999.995"}}), Exception);  // does not fit the column
  EXPECT_THROW(f.Fetch({{"1e5"}}), Exception);
  // Each failed fetch leaves no record behind, so only the three good rows remain.
  EXPECT_EQ(f.records.RecordCount(), 3);
}

TEST(MySqlColumnValues, ValuesBeyondTheFieldRangeRaiseInsteadOfWrapping) {
  TMySqlFieldOptions bcd;
  bcd.EnableBCD = true;
  Result b({ValueColumn(kNewDecimal, 21, 0, 4)}, bcd);
  // These ends are the 64-bit integer limits divided by 10^4: 9223372036854775807 / 10000 =
  // 922337203685477.5807.
  b.Fetch({{"922337203685477.5807"}, {"-922337203685477.5808"}});  // the currency range's ends
  EXPECT_DOUBLE_EQ(b.At(0, 0).Get<double>(), 922337203685477.5807);
  EXPECT_DOUBLE_EQ(b.At(1, 0).Get<double>(), -922337203685477.5808);
  for (const char* beyond :
       {"922337203685477.5808", "999999999999999.9999", "-999999999999999.9999"}) {
    SCOPED_TRACE(beyond);
    EXPECT_THROW(b.Fetch({{beyond}}), Exception);
  }
  // The three refused values add no records.
  EXPECT_EQ(b.records.RecordCount(), 2);

  // A BIGINT of small display width decoded into 32 bits.
  TMySqlFieldOptions narrow;
  // With OptimizedBigInt, this BIGINT of display width 5 is stored in 32 bits. 2147483648 is the
  // 32-bit maximum plus one, so it raises instead of wrapping.
  narrow.OptimizedBigInt = true;
  Result n({ValueColumn(kLongLong, 5)}, narrow);
  n.Fetch({{"-2147483648"}, {"2147483647"}});
  EXPECT_EQ(n.At(1, 0), TVariant(int32_t{2147483647}));
  EXPECT_THROW(n.Fetch({{"2147483648"}}), Exception);
  EXPECT_THROW(n.Fetch({{"-12345678901"}}), Exception);
  EXPECT_EQ(n.records.RecordCount(), 2);
}

// With default options, zero dates and impossible dates or times read as NULL, while 1899-12-30
// reads as day 0.
TEST(MySqlColumnValues, ZeroDatesAreNullOrTheFirstDay) {
  const std::vector<Row> rows = {
      {"0000-00-00", "0000-00-00 00:00:00", "2024-02-29", "2024-02-29 13:45:30"},
      {"2023-02-29", "2024-01-01 24:00:00", "1899-12-30", "1899-12-29 06:00:00"}};
  const std::vector<TMySqlColumnDesc> columns = {ValueColumn(kDate, 10), ValueColumn(kDateTime, 19),
                                                 ValueColumn(kDate, 10),
                                                 ValueColumn(kDateTime, 19)};
  Result null_dates(columns);
  null_dates.Fetch(rows);
  EXPECT_TRUE(null_dates.At(0, 0).IsNull());
  EXPECT_TRUE(null_dates.At(0, 1).IsNull());
  EXPECT_TRUE(null_dates.At(1, 0).IsNull());  // 29 February of a common year
  EXPECT_TRUE(null_dates.At(1, 1).IsNull());  // an impossible time of day
  EXPECT_EQ((null_dates.At(0, 2)).Get<TDateValue>().Days, Date(2024, 2, 29));
  EXPECT_DOUBLE_EQ((null_dates.At(0, 3)).Get<TDateValue>().Days,
                   Date(2024, 2, 29) + (13 * 3600 + 45 * 60 + 30) / 86400.0);
  EXPECT_EQ((null_dates.At(1, 2)).Get<TDateValue>().Days, 0);
  // Before the epoch the time of day counts away from zero.
  EXPECT_DOUBLE_EQ((null_dates.At(1, 3)).Get<TDateValue>().Days, -1.25);

  TMySqlFieldOptions keep;
  // With NullForZeroDate off, both zero dates become -693593, which DecodeDate places in year 1.
  keep.NullForZeroDate = false;
  Result zero_dates(columns, keep);
  zero_dates.Fetch(rows);
  EXPECT_EQ((zero_dates.At(0, 0)).Get<TDateValue>().Days, -693593.0);
  EXPECT_EQ((zero_dates.At(0, 1)).Get<TDateValue>().Days, -693593.0);
  EXPECT_EQ(DecodeDate(-693593.0).Year, 1);
}

// Each TIMESTAMP length selects a digit layout. Two-digit years 69 and 04 read as 2069 and 2004,
// while 70 and 99 read as 1970 and 1999. Missing month and day become 1, so "0403" is 2004-03-01.
TEST(MySqlColumnValues, TimestampLayoutsByLength) {
  const double noon = 0.5;
  const struct {
    int length;
    const char* text;
    double expected;
  } cases[] = {{19, "2024-03-05 12:00:00", Date(2024, 3, 5) + noon},
               {14, "20240305120000", Date(2024, 3, 5) + noon},
               {12, "690305120000", Date(2069, 3, 5) + noon},
               {10, "7003051200", Date(1970, 3, 5) + noon},
               {8, "20240305", Date(2024, 3, 5)},
               {6, "990305", Date(1999, 3, 5)},
               {4, "0403", Date(2004, 3, 1)},
               {2, "04", Date(2004, 1, 1)}};
  for (const auto& c : cases) {
    const std::optional<double> value = ParseMySqlDateTime(kTimestamp, c.length, c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_DOUBLE_EQ(*value, c.expected) << c.text;
  }
  try {
    // Lengths other than the listed even ones raise an error that names the length.
    ParseMySqlDateTime(kTimestamp, 11, "20240305120");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid FIELD_TYPE_TIMESTAMP Field.Length (11)");
  }
  // Short texts read as zeros, never past their end.
  EXPECT_FALSE(ParseMySqlDateTime(kDateTime, 19, "2024").has_value());
  EXPECT_FALSE(ParseMySqlDateTime(kDate, 10, "").has_value());
  // A field cut by the end of the text keeps the digits it has; other bytes in a field are skipped.
  const std::optional<double> cut = ParseMySqlDateTime(kDateTime, 19, "2024-03-05 12:3");
  ASSERT_TRUE(cut.has_value());
  EXPECT_DOUBLE_EQ(*cut, Date(2024, 3, 5) + (12 * 60 + 3) / 1440.0);
  // A one-digit month still reads as 3 even though it moves every later field one byte earlier.
  const std::optional<double> odd = ParseMySqlDateTime(kDate, 10, "2024-3-05");
  ASSERT_TRUE(odd.has_value());
  EXPECT_DOUBLE_EQ(*odd, Date(2024, 3, 5));
}

// TIME values go beyond 24 hours, and the sign applies to the whole value. 838:59:59 is 838/24
// days plus 3599/86400, and "-00:00:01" keeps its sign even with zero hours.
TEST(MySqlColumnValues, TimesBeyondADayAndNegative) {
  Result r({ValueColumn(kTime, 10)});
  r.Fetch({{"-838:59:59"}, {"838:59:59"}, {"12:30:15"}, {"-00:00:01"}, {"00:00:00"}});
  EXPECT_DOUBLE_EQ((r.At(0, 0)).Get<TDateValue>().Days, -(838 / 24.0 + 3599 / 86400.0));
  EXPECT_DOUBLE_EQ((r.At(1, 0)).Get<TDateValue>().Days, 838 / 24.0 + 3599 / 86400.0);
  EXPECT_DOUBLE_EQ((r.At(2, 0)).Get<TDateValue>().Days, (12 * 3600 + 30 * 60 + 15) / 86400.0);
  EXPECT_DOUBLE_EQ((r.At(3, 0)).Get<TDateValue>().Days, -1 / 86400.0);
  EXPECT_EQ((r.At(4, 0)).Get<TDateValue>().Days, 0);
  try {
    // An hour field of six digits raises EDbError, and the message names the column and quotes the
    // text.
    r.Fetch({{"123456:00"}});
    ADD_FAILURE();
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "Wrong time format. Field col11, value 123456:00");
  }
}

// With default options, a 20-long VAR_STRING is stored inline as dtString and a 40-long one as
// dtExtString. A text BLOB becomes dtMemo and a binary one dtBlob.
TEST(MySqlColumnValues, StringsInAndOutOfTheRecord) {
  Result r({ValueColumn(kVarString, 20), ValueColumn(kVarString, 40), ValueColumn(kString, 5),
            ValueColumn(kBlob, 65535), ValueColumn(kBlob, 65535, kBinaryFlag)});
  const std::string long_text(300, 'x');
  // Built with an explicit length of 3 so that the zero byte and the 0xFF byte are kept.
  const std::string binary("\x00\x01\xFF", 3);
  r.Fetch({{"Curitiba", "Avenida Sete de Setembro, 1234 - Centro", "SP   ", long_text, binary},
           {"", "", "", "", ""},
           {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}});
  const TFieldDesc& inline_text = *r.records.Fields()[0];
  EXPECT_EQ(inline_text.DataType, dtString);
  EXPECT_EQ(r.records.Fields()[1]->DataType, dtExtString);
  EXPECT_EQ(r.records.Fields()[3]->DataType, dtMemo);
  EXPECT_EQ(r.records.Fields()[4]->DataType, dtBlob);
  EXPECT_EQ(r.At(0, 0).Get<std::string>(), "Curitiba");
  EXPECT_EQ(r.At(0, 1).Get<std::string>(), "Avenida Sete de Setembro, 1234 - Centro");
  EXPECT_EQ(r.At(0, 2).Get<std::string>(), "SP");  // fixed CHAR, trimmed
  EXPECT_EQ(r.At(0, 3).Get<std::string>(), long_text);
  EXPECT_EQ(r.At(0, 4).Get<std::string>(), binary);
  // Empty texts stay empty strings in every kind of column, including the fixed CHAR, and are
  // never turned into NULL.
  for (int c = 0; c < 5; ++c) EXPECT_EQ(r.At(1, c).Get<std::string>(), "") << c;  // empty, not NULL
  for (int c = 0; c < 5; ++c) EXPECT_TRUE(r.At(2, c).IsNull()) << c;
  // A NULL blob still gets an (empty) blob object.
  r.records.SetRecNo(3);
  ASSERT_NE(r.records.GetBlob(r.records.CurrentRecord(), *r.records.Fields()[3]), nullptr);
}

// The session's convert end-of-line setting turns memo lines into CR LF lines; binary blobs and
// short strings keep their bytes.
TEST(MySqlColumnValues, ConvertEolWritesMemoLinesWithCrLf) {
  // The text mixes bare LF, an existing CR LF and an empty line. With conversion on, each bare LF
  // gains a CR, and the existing CR LF is not doubled.
  const std::string text = "linha 1\nlinha 2\r\n\nfim\n";
  const struct {
    bool convert_eol;
    const char* memo;
  } cases[] = {
      {false, "linha 1\nlinha 2\r\n\nfim\n"},
      {true, "linha 1\r\nlinha 2\r\n\r\nfim\r\n"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.convert_eol);
    TMySqlFieldOptions o;
    o.ConvertEol = item.convert_eol;
    Result r({ValueColumn(kBlob, 65535), ValueColumn(kBlob, 65535, kBinaryFlag),
              ValueColumn(kVarString, 40)},
             o);
    // The same text goes into all three columns; only the text BLOB (the memo) may change.
    r.Fetch({{text, text, text}});
    EXPECT_EQ(r.At(0, 0).Get<std::string>(), item.memo);
    EXPECT_EQ(r.At(0, 1).Get<std::string>(), text);
    EXPECT_EQ(r.At(0, 2).Get<std::string>(), text);
  }
}

// With FlatBuffers, UseUnicode and FieldsAsString, a VAR_STRING of length 4 keeps "abcd", and a
// LONG of display width 3 read as a string keeps "123".
TEST(MySqlColumnValues, ValuesLongerThanTheirColumnAreCut) {
  TMySqlFieldOptions o;
  o.FlatBuffers = true;
  o.UseUnicode = true;
  o.FieldsAsString = true;
  Result r({ValueColumn(kVarString, 4), ValueColumn(kLong, 3)}, o);
  r.Fetch({{"abcdefgh", "123456789"}});
  EXPECT_EQ(r.At(0, 0).Get<std::string>(), "abcd");
  EXPECT_EQ(r.At(0, 1).Get<std::string>(), "123");

  // Every short length (copied in place) and a long one, cut to 12 or whole; the byte after the
  // value in the record stays the terminating zero.
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz";
  TMySqlFieldOptions flat;
  flat.FlatBuffers = true;
  // Rows reach at most 20 bytes, so the 30-long column always keeps the whole text and only the
  // 12-long one cuts.
  Result sizes({ValueColumn(kVarString, 12), ValueColumn(kVarString, 30)}, flat);
  std::vector<Row> rows;
  // Lengths 0 through 20 go into both columns, covering every short copy and the cut at 12.
  for (std::size_t n = 0; n <= 20; ++n)
    rows.push_back({std::string_view(text).substr(0, n), std::string_view(text).substr(0, n)});
  sizes.Fetch(rows);
  for (std::size_t n = 0; n <= 20; ++n) {
    EXPECT_EQ(sizes.At(static_cast<int>(n), 0).Get<std::string>(),
              text.substr(0, std::min<std::size_t>(n, 12)));
    EXPECT_EQ(sizes.At(static_cast<int>(n), 1).Get<std::string>(), text.substr(0, n));
  }
}

// Columns with charset number 33 and UseUnicode are read as UTF-16 strings. The four-byte sequence
// comes back as one character outside 16 bits, which takes two UTF-16 units.
TEST(MySqlColumnValues, UnicodeColumnsAndUtf8Errors) {
  TMySqlFieldOptions o;
  o.UseUnicode = true;
  TMySqlColumnDesc wide = ValueColumn(kVarString, 30);
  TMySqlColumnDesc ext = ValueColumn(kVarString, 300);
  TMySqlColumnDesc memo = ValueColumn(kBlob, 65535);
  wide.CharsetNr = ext.CharsetNr = memo.CharsetNr = 33;
  Result r({wide, ext, memo}, o);
  r.Fetch({{"a\xC3\xA7\xC3\xA3o", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80"}});
  EXPECT_EQ(r.At(0, 0).Get<std::u16string>(), u"a\u00E7\u00E3o");
  EXPECT_EQ(r.At(0, 1).Get<std::u16string>(), u"\u20AC 5");
  EXPECT_EQ(r.At(0, 2).Get<std::u16string>(), u"\U0001F600");

  const struct {
    std::string_view bytes;
    const char* error;
  } bad[] = {{"ab\xC3", "incomplete multibyte char"},
             {"\xE2\x82", "incomplete multibyte char"},
             {"\xC3(", "malformed trail byte"},
             {"\x80", "malformed trail byte or out of range char"},
             {"\xC0\xAF", "malformed trail byte or out of range char"},      // overlong
             {"\xED\xA0\x80", "malformed trail byte or out of range char"},  // surrogate
             {"\xF4\x90\x80\x80", "malformed trail byte or out of range char"}};
  // DecodeUtf8 separates a sequence cut off by the end of the bytes, a bad continuation after a
  // valid lead byte, and the remaining cases (a lone continuation byte, overlong, surrogate or
  // above-range forms), each with its own message.
  for (const auto& b : bad) {
    try {
      DecodeUtf8(b.bytes);
      ADD_FAILURE() << b.error;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), b.error);
    }
  }
}

// The second fetch stores "02:00:00" and then fails on "bad". The block count returns to its
// earlier value and the record count stays 1, so the failed call's good row is dropped as well.
TEST(MySqlColumnValues, AFailedFetchReleasesItsBlock) {
  Result r({ValueColumn(kTime, 10), ValueColumn(kBlob, 65535)});
  r.Fetch({{"01:00:00", "a"}});
  const int blocks = r.records.Blocks().BlockCount();
  EXPECT_THROW(r.Fetch({{"02:00:00", "b"}, {"bad", "c"}}), EDbError);
  EXPECT_EQ(r.records.Blocks().BlockCount(), blocks);
  EXPECT_EQ(r.records.RecordCount(), 1);
}

// FlatBuffers keeps 24 strings of 60000 bytes inside each record, so one record is larger than
// kFetchBlockBytes.
TEST(MySqlColumnValues, WideRecordsComeFewToABlock) {
  TMySqlFieldOptions flat;
  flat.FlatBuffers = true;  // strings held in the record itself
  std::vector<TMySqlColumnDesc> columns = {ValueColumn(kTime, 10)};
  for (int i = 0; i < 24; ++i) {
    columns.push_back(ValueColumn(kVarString, 60000));
    columns.back().Name = "c" + std::to_string(i);
  }
  Result r(columns, flat);
  ASSERT_GT(static_cast<std::size_t>(r.records.RecordSize()), kFetchBlockBytes);
  // 25 values: the TIME column first, then the 24 strings.
  Row good(25, std::string_view("x"));
  good[0] = "01:00:00";
  const int before = r.records.Blocks().BlockCount();
  // Asking for 25 rows still gives one new block per record: 3 records, 3 blocks.
  r.Fetch({good, good, good}, 25);
  EXPECT_EQ(r.records.RecordCount(), 3);
  EXPECT_EQ(r.records.Blocks().BlockCount() - before, 3);  // one record each, not room for 25

  // A failure in a later block of the call releases the call's earlier blocks too.
  Row bad = good;
  bad[0] = "bad";
  const int blocks = r.records.Blocks().BlockCount();
  EXPECT_THROW(r.Fetch({good, good, bad}, 25), EDbError);
  EXPECT_EQ(r.records.Blocks().BlockCount(), blocks);
  EXPECT_EQ(r.records.RecordCount(), 3);
}

// A column of type kNull ignores its text, here "anything", and always reads as NULL; the
// neighbouring column is still read.
TEST(MySqlColumnValues, NullTypeColumnsAreAlwaysNull) {
  Result r({ValueColumn(kNull, 0), ValueColumn(kLong, 11)});
  r.Fetch({{"anything", "5"}});
  EXPECT_TRUE(r.At(0, 0).IsNull());
  EXPECT_EQ(r.At(0, 1).Get<std::int64_t>(), 5);
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// The text row packet of `row`; a value given as {254} text is written with the 8-byte length.
ByteVector TextRowPacket(const Row& row, bool long_lengths = false) {
  // A NULL value is the single byte 251.
  ByteVector packet;
  for (const auto& value : row) {
    if (!value) {
      packet.push_back(251);
      continue;
    }
    // The 8-byte form is 254 followed by the size, lowest byte first. A size of 700 (0x2BC) gives
    // 254, 0xBC, 0x02 and five zero bytes.
    if (long_lengths) {
      packet.push_back(254);
      for (int i = 0; i < 8; ++i)
        packet.push_back(static_cast<std::uint8_t>(value->size() >> (8 * i)));
    } else {
      PutLengthEncoded(packet, value->size());
    }
    PutBytes(packet, *value);
  }
  return packet;
}

// Every row is stored once through the text-value path and once through packets, with both length
// forms. Every cell must give an equal TVariant, NULL and the cut 40-char text included.
TEST(MySqlColumnValues, TextRowPacketsStoreWhatTheirValuesStore) {
  const std::vector<TMySqlColumnDesc> columns = {
      ValueColumn(kLong, 11),          ValueColumn(kLongLong, 20),
      ValueColumn(kDouble, 22, 0, 31), ValueColumn(kNewDecimal, 12, 0, 2),
      ValueColumn(kDate, 10),          ValueColumn(kDateTime, 19),
      ValueColumn(kVarString, 10),     ValueColumn(kVarString, 300),
      ValueColumn(kBlob, 65535),       ValueColumn(kNull, 0),
      ValueColumn(kBit, 16),           ValueColumn(kTime, 10)};
  const std::string long_text(700, 'q'), cut_text(40, 'w');
  const std::vector<Row> rows = {
      {"-12", "9223372036854775807", "49.9", "1234.50", "2024-02-29", "2024-02-29 23:59:58",
       "curto", "Produto numero 1", long_text, "x", std::string_view("\x01\x02", 2), "-30:15:00"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"0", "-1", "1e300", "-0.01", "0000-00-00", "0000-00-00 00:00:00", cut_text, "", "", "",
       std::string_view("\x00\x00", 2), "00:00:00"},
  };
  for (bool long_lengths : {false, true}) {
    SCOPED_TRACE(long_lengths ? "8-byte lengths" : "shortest lengths");
    // Fresh Results on each pass, so the records of one length form do not mix with the other's.
    Result by_values(columns), by_packets(columns);
    by_values.Fetch(rows);
    std::vector<ByteVector> packets;
    for (const Row& row : rows) packets.push_back(TextRowPacket(row, long_lengths));
    by_packets.FetchPackets(packets);
    ASSERT_EQ(by_packets.records.RecordCount(), 3);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < static_cast<int>(columns.size()); ++j)
        EXPECT_EQ(by_packets.At(i, j), by_values.At(i, j)) << "row " << i << " column " << j;
  }
}

// The cases are: an empty packet; a second value missing; a second value shorter than its length;
// 252 followed by only one length byte; and 254 followed by only four. The length byte 255 raises
// EMySqlArgumentError, recorded as -1.
TEST(MySqlColumnValues, MalformedTextRowPacketsRaiseAndStoreNoRecord) {
  const struct {
    ByteVector packet;
    int code;  // -1: the length byte 255
  } cases[] = {{{}, CR_MALFORMED_PACKET},
               {{1, '7'}, CR_MALFORMED_PACKET},  // a value short
               {{1, '7', 2, 'a'}, CR_MALFORMED_PACKET},
               {{1, '7', 252, 1}, CR_MALFORMED_PACKET},
               {{1, '7', 254, 1, 0, 0, 0}, CR_MALFORMED_PACKET},
               {{1, '7', 255, 'a'}, -1}};
  for (const auto& c : cases) {
    Result r({ValueColumn(kLong, 11), ValueColumn(kVarString, 300)});
    int code = 0;
    try {
      // The good packet comes first in the same call; the record count of 0 shows it is released
      // with the call.
      r.FetchPackets({TextRowPacket({"1", "a"}), c.packet});
    } catch (const EMySqlException& e) {
      code = e.ErrorCode;
    } catch (const EMySqlArgumentError&) {
      code = -1;
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(r.records.RecordCount(), 0);  // the call's good row goes with it
  }
  // A bad value raises its own error.
  Result r({ValueColumn(kDouble, 22, 0, 31), ValueColumn(kVarString, 300)});
  try {
    r.FetchPackets({TextRowPacket({"4x", "a"})});
    ADD_FAILURE() << "no error";
  } catch (const EMySqlValueError& e) {
    EXPECT_STREQ(e.what(), "'4x' is not a valid floating point value");
  }
}

}  // namespace
}  // namespace zel
