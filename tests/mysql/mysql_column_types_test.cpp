// The data type, size and record storage chosen for MySQL result columns.
#include "mysql/wire/column_types.h"

#include <gtest/gtest.h>

#include "datacore/db_error.h"

namespace zel {
namespace {

using namespace mysql_column;

// Builds a result-column descriptor whose alias and physical names are both "c" and whose alias
// and physical table are both `table`; passing an empty table gives a column with no table, as the
// "computed VAR_STRING 65535" case does.
TMySqlColumnDesc Column(int type, std::uint64_t length, std::uint32_t flags = 0, int decimals = 0,
                        int charset = 8, std::string table = "t") {
  TMySqlColumnDesc c;
  c.Name = c.OrgName = "c";
  c.Table = c.OrgTable = std::move(table);
  c.Type = type;
  c.Length = length;
  c.Flags = flags;
  c.Decimals = decimals;
  c.CharsetNr = charset;
  return c;
}

// Value-initialized options, so each case states only the settings it turns away from these.
TMySqlFieldOptions Defaults() { return {}; }

// Applies one change to fresh default options; the cases pass captureless lambdas, which convert
// to this function pointer, so each case's options stay visible on its own line.
TMySqlFieldOptions With(void (*change)(TMySqlFieldOptions&)) {
  TMySqlFieldOptions o;
  change(o);
  return o;
}

// Each case gives the expected data type, length, storage size in the record, scale and fixed
// flag; `ref` stands for the storage of types kept by reference.
TEST(MySqlColumnTypes, ChoiceSizeAndStorage) {
  // Expected storage follows the table itself: VARCHAR(20) takes 21 and VARCHAR(31) takes 32, one
  // byte over the length, while VARCHAR(40) is already dtExtString with `ref` storage unless
  // FlatBuffers keeps it inline at 41. In unicode the length 60 becomes 20 and the storage 42, two
  // bytes for each of 21. The checked-BCD rows expect DECIMAL(14,4), length 16, to stay dtBCD,
  // while DECIMAL(15,4), length 17, and DECIMAL(15,0), length 16 with scale 0, fall back to
  // dtFloat.
  const int ref = kReferenceSize;
  const struct {
    const char* what;
    TMySqlColumnDesc column;
    TMySqlFieldOptions options;
    int data_type, length, storage, scale;
    bool fixed;
  } cases[] = {
      {"TINYINT(1)", Column(kTiny, 1), Defaults(), dtBoolean, 1, 2, 0, false},
      {"TINYINT(1) without booleans", Column(kTiny, 1),
       With([](auto& o) { o.EnableBoolean = false; }), dtInt8, 1, 2, 0, false},
      {"TINYINT(3) UNSIGNED", Column(kTiny, 3, kUnsignedFlag), Defaults(), dtWord, 3, 2, 0, false},
      {"SMALLINT", Column(kShort, 6), Defaults(), dtSmallint, 6, 2, 0, false},
      {"INT UNSIGNED", Column(kLong, 10, kUnsignedFlag), Defaults(), dtUInt32, 10, 4, 0, false},
      {"MEDIUMINT", Column(kInt24, 9), Defaults(), dtInteger, 9, 4, 0, false},
      {"BIGINT", Column(kLongLong, 20), Defaults(), dtLargeint, 20, 8, 0, false},
      {"BIGINT(11) optimized", Column(kLongLong, 11),
       With([](auto& o) { o.OptimizedBigInt = true; }), dtInteger, 11, 4, 0, false},
      {"BIGINT(20) optimized", Column(kLongLong, 20),
       With([](auto& o) { o.OptimizedBigInt = true; }), dtLargeint, 20, 8, 0, false},
      {"BIT(1)", Column(kBit, 1), Defaults(), dtLargeint, 1, 8, 0, false},
      {"DOUBLE", Column(kDouble, 22, 0, 31), Defaults(), dtFloat, 22, 8, 31, false},
      {"DECIMAL(10,2)", Column(kNewDecimal, 12, 0, 2), Defaults(), dtFloat, 12, 8, 2, false},
      {"DECIMAL(10,2) BCD", Column(kNewDecimal, 12, 0, 2),
       With([](auto& o) { o.EnableBCD = true; }), dtBCD, 12, 8, 2, false},
      {"DECIMAL(10,2) FMTBCD", Column(kNewDecimal, 12, 0, 2),
       With([](auto& o) { o.EnableFMTBCD = true; }), dtFMTBCD, 12, 34, 2, false},
      {"DECIMAL(40,2) FMTBCD", Column(kNewDecimal, 42, 0, 2),
       With([](auto& o) { o.EnableFMTBCD = true; }), dtFMTBCD, 42, 43, 2, false},
      {"DECIMAL(14,4) checked BCD", Column(kNewDecimal, 16, 0, 4),
       With([](auto& o) { o.EnableBCD = o.CheckPrecision = true; }), dtBCD, 16, 8, 4, false},
      {"DECIMAL(15,4) checked BCD", Column(kNewDecimal, 17, 0, 4),
       With([](auto& o) { o.EnableBCD = o.CheckPrecision = true; }), dtFloat, 17, 8, 4, false},
      {"DECIMAL(15,0) checked BCD", Column(kNewDecimal, 16, 0, 0),
       With([](auto& o) { o.EnableBCD = o.CheckPrecision = true; }), dtFloat, 16, 8, 0, false},
      {"DECIMAL(12,5) checked BCD+FMT", Column(kNewDecimal, 14, 0, 5),
       With([](auto& o) { o.EnableBCD = o.EnableFMTBCD = o.CheckPrecision = true; }), dtFMTBCD, 14,
       34, 5, false},
      {"DATE", Column(kDate, 10), Defaults(), dtDate, 10, 8, 0, false},
      {"TIME", Column(kTime, 10), Defaults(), dtTime, 10, 8, 0, false},
      {"DATETIME", Column(kDateTime, 19), Defaults(), dtDateTime, 19, 8, 0, false},
      {"TIMESTAMP", Column(kTimestamp, 19), Defaults(), dtDateTime, 19, 8, 0, false},
      {"YEAR", Column(kYear, 4), Defaults(), dtWord, 4, 2, 0, false},
      {"NULL", Column(kNull, 0), With([](auto& o) { o.FlatBuffers = true; }), dtString, 0, 1, 0,
       false},
      {"VARCHAR(20)", Column(kVarString, 20), Defaults(), dtString, 20, 21, 0, false},
      {"VARCHAR(31)", Column(kVarString, 31), Defaults(), dtString, 31, 32, 0, false},
      {"VARCHAR(40)", Column(kVarString, 40), Defaults(), dtExtString, 40, ref, 0, false},
      {"VARCHAR(40) flat", Column(kVarString, 40), With([](auto& o) { o.FlatBuffers = true; }),
       dtString, 40, 41, 0, false},
      {"CHAR(0)", Column(kString, 0), Defaults(), dtExtString, -1, ref, 0, true},
      {"CHAR(10)", Column(kString, 10), Defaults(), dtString, 10, 11, 0, true},
      {"VARCHAR(300) short strings", Column(kVarString, 300),
       With([](auto& o) { o.LongStrings = false; }), dtMemo, 0, ref, 0, false},
      {"VARBINARY(10)", Column(kVarString, 10, kBinaryFlag, 0, 63),
       With([](auto& o) { o.BinaryAsString = false; }), dtVarBytes, 10, 12, 0, false},
      {"VARBINARY(10) as string", Column(kVarString, 10, kBinaryFlag, 0, 63), Defaults(), dtString,
       10, 11, 0, false},
      {"BINARY(40)", Column(kString, 40, kBinaryFlag, 0, 63),
       With([](auto& o) { o.BinaryAsString = false; }), dtExtVarBytes, 40, ref, 0, true},
      {"BINARY(8)", Column(kString, 8, kBinaryFlag, 0, 63),
       With([](auto& o) { o.BinaryAsString = false; }), dtBytes, 8, 9, 0, true},
      {"TEXT", Column(kBlob, 65535), Defaults(), dtMemo, 0, ref, 0, false},
      {"BLOB", Column(kBlob, 65535, kBinaryFlag, 0, 63), Defaults(), dtBlob, 0, ref, 0, false},
      {"LONGTEXT capped", Column(kLongBlob, 4294967295u), Defaults(), dtMemo, 0, ref, 0, false},
      {"GEOMETRY", Column(kGeometry, 0, kBinaryFlag), Defaults(), dtBlob, 0, ref, 0, false},
      {"ENUM", Column(kString, 5), Defaults(), dtString, 5, 6, 0, true},
      {"computed VAR_STRING 65535", Column(kVarString, 65535, 0, 0, 8, ""), Defaults(), dtMemo, 0,
       ref, 0, false},
      {"table VAR_STRING 65535", Column(kVarString, 65535), Defaults(), dtExtString, 65535, ref, 0,
       false},
      {"INT as string", Column(kLong, 11), With([](auto& o) { o.FieldsAsString = true; }), dtString,
       11, 12, 0, false},
      {"BLOB as string stays", Column(kBlob, 65535, kBinaryFlag),
       With([](auto& o) { o.FieldsAsString = true; }), dtBlob, 0, ref, 0, false},
      {"unicode VARCHAR(20)", Column(kVarString, 60, 0, 0, 33),
       With([](auto& o) { o.UseUnicode = true; }), dtWideString, 20, 42, 0, false},
      {"unicode VARCHAR(40)", Column(kVarString, 120, 0, 0, 33),
       With([](auto& o) { o.UseUnicode = true; }), dtExtWideString, 40, ref, 0, false},
      {"unicode TEXT", Column(kBlob, 196605, 0, 0, 33), With([](auto& o) { o.UseUnicode = true; }),
       dtWideMemo, 0, ref, 0, false},
      {"unicode INT as string", Column(kLong, 11),
       With([](auto& o) { o.UseUnicode = o.FieldsAsString = true; }), dtString, 11, 12, 0, false},
  };
  // Every case is checked on all five outputs, and each failure is tagged with the case's name, so
  // one wrong mapping does not hide the others.
  for (const auto& c : cases) {
    const TMySqlColumnMapping m = MapMySqlColumn(c.column, c.options);
    EXPECT_EQ(m.DataType, c.data_type) << c.what;
    EXPECT_EQ(m.Length, c.length) << c.what;
    EXPECT_EQ(m.StorageSize, c.storage) << c.what;
    EXPECT_EQ(m.Scale, c.scale) << c.what;
    EXPECT_EQ(m.Fixed, c.fixed) << c.what;
  }
}

// The third argument asks for a mapping of SHOW results: the same unicode VARCHAR whose length 60
// maps to 20 in the main table keeps 60 here.
TEST(MySqlColumnTypes, UnicodeLengthIsNotDividedForShowResults) {
  TMySqlFieldOptions o;
  o.UseUnicode = true;
  EXPECT_EQ(MapMySqlColumn(Column(kVarString, 60, 0, 0, 33), o, {true}).Length, 60);
}

// A mapping that returns instead of throwing fails through ADD_FAILURE with the code; one that
// throws must raise EDbError with exactly this text, the code printed in decimal.
TEST(MySqlColumnTypes, UnknownTypeCodesRaise) {
  for (int code : {14, 17, 100, 245}) {
    try {
      MapMySqlColumn(Column(code, 10), {});
      ADD_FAILURE() << code;
    } catch (const EDbError& e) {
      EXPECT_EQ(std::string(e.what()), "Unknown MySQL datatype (" + std::to_string(code) + ")");
    }
  }
}

// Alias table "p" differs from physical table "produtos", and the column is NOT NULL, primary key
// and auto-increment.
TEST(MySqlColumnTypes, DescriptorNamesAndFlags) {
  TMySqlColumnDesc c = Column(kLong, 11, kNotNullFlag | kPriKeyFlag | kAutoIncrementFlag);
  c.Name = "id_alias";
  c.OrgName = "id";
  c.Table = "p";
  c.OrgTable = "produtos";
  // Index 2 yields FieldNo 3, so the index passed in is zero-based and FieldNo is one-based.
  auto field = DescribeMySqlColumn(c, 2, {});
  EXPECT_EQ(field->FieldNo, 3);
  EXPECT_EQ(field->Name, "id_alias");
  EXPECT_EQ(field->ActualName, "id_alias");  // the table has an alias: keep the result name
  EXPECT_EQ(field->TableName, "p");
  EXPECT_TRUE(field->IsPrimaryKey);
  EXPECT_TRUE(field->IsKeyPart);
  EXPECT_TRUE(field->IsAutoIncrement);
  // NOT NULL alone would make the field required; the auto-increment flag lifts that, since the
  // server fills the value.
  EXPECT_FALSE(field->Required);  // auto increment

  // Only the letter case now differs from the physical table, and the flags become NOT NULL with a
  // non-unique key and no auto-increment.
  c.Table = "PRODUTOS";
  c.Flags = kNotNullFlag | kMultipleKeyFlag;
  field = DescribeMySqlColumn(c, 0, {});
  EXPECT_EQ(field->ActualName, "id");  // same table ignoring case: the physical name
  // Without auto-increment, NOT NULL makes the field required again.
  EXPECT_TRUE(field->Required);
  // A multiple-key flag alone still marks the field as part of a key while leaving it off the
  // primary key.
  EXPECT_TRUE(field->IsKeyPart);
  EXPECT_FALSE(field->IsPrimaryKey);

  // A NOT NULL TIMESTAMP is not required either, by the same rule as auto-increment.
  auto stamp = DescribeMySqlColumn(Column(kTimestamp, 19, kNotNullFlag), 0, {});
  EXPECT_FALSE(stamp->Required);
  // A column of the NULL type keeps that fact in IsNullType, which the type mapping alone would
  // not show, since that column maps to dtString.
  EXPECT_TRUE(DescribeMySqlColumn(Column(kNull, 0), 0, {})->IsNullType);

  // With UseUnicode the column name is converted: the two UTF-8 bytes C3 A7 of the name must come
  // back as the single byte E7.
  TMySqlFieldOptions unicode;
  unicode.UseUnicode = true;
  TMySqlColumnDesc named = Column(kLong, 11);
  named.Name = "pre\xC3\xA7o";  // "preço" in UTF-8
  EXPECT_EQ(DescribeMySqlColumn(named, 0, unicode)->Name, "pre\xE7o");
}

}  // namespace
}  // namespace zel
