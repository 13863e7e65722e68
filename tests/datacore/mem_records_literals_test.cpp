// A record value written as an SQL literal straight from the buffer reads exactly as the same value
// bound as a parameter and rendered: the generated statements of the datasets take the short way,
// and the server must receive the same text either way.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "datacore/db_params.h"
#include "datacore/mem_records_literals.h"
#include "datacore/sql_literals.h"
#include "datacore/sql_text_writer.h"
#include "mem_records_fixture.h"

namespace zel {
namespace {

using test::MakeField;

// One column of every type the buffer writes directly, and one it does not (a boolean).
class LiteralRecords : public TMemRecords {
 public:
  LiteralRecords() {
    EnableEmptyStrings = true;
    TrimVarChar = true;
    for (auto [name, type, length, fixed] :
         std::vector<std::tuple<const char*, int, int, bool>>{{"i8", dtInt8, 0, false},
                                                              {"i16", dtSmallint, 0, false},
                                                              {"u16", dtWord, 0, false},
                                                              {"i32", dtInteger, 0, false},
                                                              {"u32", dtUInt32, 0, false},
                                                              {"i64", dtLargeint, 0, false},
                                                              {"f", dtFloat, 0, false},
                                                              {"cur", dtCurrency, 0, false},
                                                              {"d", dtDate, 0, false},
                                                              {"t", dtTime, 0, false},
                                                              {"dt", dtDateTime, 0, false},
                                                              {"s", dtString, 10, false},
                                                              {"fix", dtString, 6, true},
                                                              {"ext", dtExtString, 60, false},
                                                              {"b", dtBoolean, 0, false}})
      AddField(MakeField(name, type, length, fixed));
    Open();
  }
};

// What a dataset's parameter path gives for the field's value: read, bound with the field's type,
// rendered in place of a marker.
std::string BoundLiteral(const TMemRecords& records, const std::uint8_t* record,
                         const TFieldDesc& field, const TLiteralOptions& options) {
  TDbParams params;
  TDbParam& param = params.Add(TDbParam("p"));
  param.DataType = FieldTypeOfDataType(field.DataType);
  param.Value = records.GetValue(record, field);
  return AssembleStatement("?", {0}, BindParams(params), options);
}

std::string DirectLiteral(const TMemRecords& records, const std::uint8_t* record,
                          const TFieldDesc& field, const TLiteralOptions& options) {
  std::string out = "left from an earlier statement";
  TSqlTextWriter writer(out);
  writer.Append("x");  // appends to what is there
  records.AppendLiteral(writer, record, field, options);
  writer.Finish();
  EXPECT_EQ(out[0], 'x');
  return out.substr(1);
}

TEST(RecordLiteral, ReadsAsTheBoundParameterForEveryTypeItWrites) {
  struct Case {
    const char* field;
    TVariant value;  // a null TVariant leaves the field NULL
  };
  const double kMax64 = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  const std::vector<Case> cases = {
      {"i8", -128},
      {"i16", -32768},
      {"u16", 65535},
      {"i32", std::numeric_limits<std::int32_t>::min()},
      {"u32", 4294967295LL},
      {"i64", std::numeric_limits<std::int64_t>::min()},
      {"i64", TVariant()},
      {"f", 12.3},
      {"f", 0.1 + 0.2},
      {"f", -0.05},
      {"f", 1e20},
      {"f", kMax64},
      {"f", 3.0},
      {"cur", 1234.5678},
      {"d", TDateValue{46000}},
      {"d", TDateValue{46000.75}},  // a date keeps its whole days
      {"d", TDateValue{-693593}},   // the zero date
      {"d", TDateValue{-100.25}},   // before 1899-12-30
      {"t", TDateValue{0.5 + 1.0 / 86400}},
      {"t", TDateValue{-1.25}},
      {"dt", TDateValue{46000.999988}},
      {"dt", TDateValue{-693593}},
      {"s", "O'Brien\\"},
      {"s", ""},
      {"s", "cut after ten bytes"},
      {"fix", "ab  "},  // trailing blanks of a fixed column trimmed
      {"ext", "a\"b\r\n\x1A\xE7"},
      {"ext", TVariant()},
  };
  for (const TLiteralOptions& options :
       {TLiteralOptions{}, TLiteralOptions{5, false, true}, TLiteralOptions{5, true, false}}) {
    for (const Case& c : cases) {
      LiteralRecords records;
      const TFieldDesc& field = records.FieldByName(c.field);
      ASSERT_TRUE(TMemRecords::RendersLiteral(field)) << c.field;
      TRecordBuffer row = records.NewRecordBuffer();
      records.SetValue(row.Data(), field, c.value);
      EXPECT_EQ(DirectLiteral(records, row.Data(), field, options),
                BoundLiteral(records, row.Data(), field, options))
          << c.field << " " << c.value.AsString() << " unicode " << options.UseUnicode
          << " no-backslash " << options.NoBackslashEscapes;
    }
  }
}

TEST(RecordLiteral, RefusesTypesItDoesNotWrite) {
  LiteralRecords records;
  const TFieldDesc& flag = records.FieldByName("b");
  EXPECT_FALSE(TMemRecords::RendersLiteral(flag));
  TRecordBuffer row = records.NewRecordBuffer();
  records.SetValue(row.Data(), flag, true);
  std::string out;
  TSqlTextWriter writer(out);
  EXPECT_THROW(records.AppendLiteral(writer, row.Data(), flag, TLiteralOptions{}), Exception);
}

TEST(RecordLiteral, ValuesWithoutALiteralRaiseAsTheBoundParameterDoes) {
  const std::pair<const char*, TVariant> cases[] = {
      {"dt", TDateValue{1e9}},
      {"f", std::numeric_limits<double>::infinity()},
      {"f", std::numeric_limits<double>::quiet_NaN()},
  };
  for (const auto& [name, value] : cases) {
    LiteralRecords records;
    const TFieldDesc& field = records.FieldByName(name);
    TRecordBuffer row = records.NewRecordBuffer();
    records.SetValue(row.Data(), field, value);
    std::string out;
    TSqlTextWriter writer(out);
    EXPECT_THROW(records.AppendLiteral(writer, row.Data(), field, TLiteralOptions{}), EVariantError)
        << name;
    EXPECT_THROW(BoundLiteral(records, row.Data(), field, TLiteralOptions{}), EVariantError)
        << name;
  }
}

TEST(SqlTextWriter, GrowsPieceByPieceAndLeavesExactlyWhatWasWritten) {
  std::string out;
  std::string expected;
  for (int statement = 0; statement < 3; ++statement) {
    // Each statement starts empty, whatever the one before left; pieces larger than the room so
    // far make it grow with what was written kept. Every size of the short-copy path (0-16, with
    // its overlapping moves) and the first past it (17), each after a number that shifts where it
    // starts.
    TSqlTextWriter writer(out);
    expected.clear();
    std::vector<size_t> sizes;
    for (size_t size = 0; size <= 17; ++size) sizes.push_back(size);
    sizes.insert(sizes.end(), {40u, 300u});
    for (size_t size : sizes) {
      std::string piece(size, ' ');
      for (size_t i = 0; i < size; ++i) piece[i] = static_cast<char>('a' + (i + statement) % 26);
      writer.Append(piece);
      expected += piece;
      // The same piece again from a source with the padding AppendPadded may read: the bytes it
      // copies past the piece are written over or never counted.
      const std::string padded = piece + std::string(TSqlTextWriter::kPaddedCopyBytes, '#');
      writer.AppendPadded(padded.data(), size);
      expected += piece;
      char* room = writer.Room(kIntegerLiteralMax);
      writer.Advance(WriteIntegerLiteral(room, -static_cast<std::int64_t>(size)));
      expected += std::to_string(-static_cast<long long>(size));
    }
    EXPECT_EQ(writer.Written(), expected);
    EXPECT_EQ(writer.Finish(), expected);
    EXPECT_EQ(out, expected);
  }
}

// A writer that keeps the start of the last statement writes only after it; what it writes next
// replaces the rest, even after it had to grow (the kept start moves with the string).
TEST(SqlTextWriter, KeepsTheStartTheLastStatementLeft) {
  std::string out;
  {
    TSqlTextWriter writer(out);
    writer.Append("INSERT INTO t (a) VALUES (");
    writer.Append("12345)");
    EXPECT_EQ(writer.Written(), "INSERT INTO t (a) VALUES (12345)");
  }
  const size_t start = std::string_view("INSERT INTO t (a) VALUES (").size();
  TSqlTextWriter writer(out, start);
  writer.Append("7)");
  EXPECT_EQ(writer.Written(), "INSERT INTO t (a) VALUES (7)");
  const std::string long_value(out.size() * 3, '9');
  TSqlTextWriter grown(out, start);
  grown.Append(long_value);
  EXPECT_EQ(grown.Finish(), "INSERT INTO t (a) VALUES (" + long_value);
}

}  // namespace
}  // namespace zel
