/*
 * Follows SQL text with ":name" references from scanning to binding. ScanParameters replaces each
 * reference outside strings, comments and quoted identifiers with "?" and returns the new text,
 * the names in order and the offsets of the placeholders it wrote. TDbParams::Rebuild turns those
 * names into parameters in the same order, so a name's place in Names is its index. ParamByName
 * then finds parameters without regard to case, and BindParams maps each one to a TParamDesc with
 * a driver type, size and value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datacore/db_error.h"
#include "datacore/db_params.h"
#include "datacore/sql_param_scan.h"
#include "datacore/sql_parser.h"

namespace zel {
namespace {

struct ScanCase {
  std::string sql;
  std::string scanned;
  std::vector<std::string> names;
};

TEST(ScanParameters, ReplacesReferencesAndListsNamesInOrder) {
  const std::vector<ScanCase> cases = {
      {"SELECT * FROM movimentacao WHERE (data=:Mdata) and (IMEI01=:MIMEI) and (datafinal is null)",
       "SELECT * FROM movimentacao WHERE (data=?) and (IMEI01=?) and (datafinal is null)",
       {"Mdata", "MIMEI"}},
      // Only colon inside a string, a double colon, an assignment after a user variable.
      {"select 'a:b', \"c:d\"", "select 'a:b', \"c:d\"", {}},
      {"select a::b", "select a::b", {}},
      {"set @x:=1, @y := 2", "set @x:=1, @y := 2", {}},
      {"select : x, `a:b`", "select : x, `a:b`", {}},
      // Comments: "-- " and "#" hide a reference, "--:" does not start a comment.
      {"select 1 -- :hidden\n, :shown", "select 1 -- :hidden\n, ?", {"shown"}},
      {"select 1 # :hidden\n", "select 1 # :hidden\n", {}},
      {"select 1 /* :hidden */", "select 1 /* :hidden */", {}},
      {"select 5--:p", "select 5--?", {"p"}},
      // A name used twice gives two parameters; keywords are upper-cased; back quotes go.
      {"x=:a or y=:A", "x=? or y=?", {"a", "A"}},
      {"x=:select", "x=?", {"SELECT"}},
      {"x=:`my name`", "x=?", {"my name"}},
      {"x=:1,:@v", "x=?,?", {"1", "@v"}},
      {"x=:@=1", "x=:@=1", {}},
      {"end:", "end:", {}},
      // A "?" that is already in the text is not a placeholder.
      {"select '?', :p", "select '?', ?", {"p"}},
  };
  for (const auto& c : cases) {
    const TScannedSql s = ScanParameters(c.sql);
    EXPECT_EQ(s.Text, c.scanned) << c.sql;
    EXPECT_EQ(s.Names, c.names) << c.sql;
    // Placeholders lists only the "?" the scanner wrote. In the last case, "select '?', ?", it
    // holds just offset 12, not the quoted "?" at offset 8.
    ASSERT_EQ(s.Placeholders.size(), c.names.size()) << c.sql;
    for (size_t at : s.Placeholders) EXPECT_EQ(s.Text[at], '?') << c.sql;
  }
}

TEST(ScanParameters, UnknownByteOutsideStringsRaises) {
  // A control byte outside any quoted text is an error; between single quotes the same byte is
  // string content and scanning goes on.
  EXPECT_THROW(ScanParameters(std::string("select \x02 :a")), EParserError);
  EXPECT_NO_THROW(ScanParameters(std::string("select '\x02' , :a")));
}

TEST(DbParams, ParamByNameIgnoresCaseAndNamesTheComponentWhenMissing) {
  TDbParams params("tbMovimento");
  // Rebuild keeps the order of Names, so Mdata is index 0 and MIMEI is index 1.
  params.Rebuild(ScanParameters("where data=:Mdata and imei=:MIMEI").Names);
  params.ParamByName("MImEI").SetAsString("123");
  EXPECT_EQ(params[1].AsString(), "123");
  EXPECT_EQ(params[1].DataType, TFieldType::ftString);
  // FindParam reports a missing name with nullptr, where ParamByName throws EDbError.
  EXPECT_EQ(params.FindParam("nothing"), nullptr);
  try {
    params.ParamByName("Xyz");
    FAIL() << "no error";
  } catch (const EDbError& e) {
    // The message is prefixed with the name given to the constructor; the unnamed set below gets
    // no prefix.
    EXPECT_EQ(std::string(e.what()), "tbMovimento: Parameter 'Xyz' not found");
  }
  TDbParams unnamed;
  try {
    unnamed.ParamByName("a");
    FAIL() << "no error";
  } catch (const EDbError& e) {
    EXPECT_EQ(std::string(e.what()), "Parameter 'a' not found");
  }
}

TEST(DbParams, RebuildKeepsValuesOfParametersThatStay) {
  TDbParams params;
  params.Rebuild({"a", "b"});
  params.ParamByName("a").SetAsInteger(7);
  params.ParamByName("b").SetAsString("x");
  // Old values are matched by name ignoring case: B takes b's "x", both A and a take a's 7 and its
  // integer type, and the new c starts null.
  params.Rebuild({"B", "c", "A", "a"});
  ASSERT_EQ(params.Count(), 4);
  EXPECT_EQ(params[0].AsString(), "x");
  EXPECT_TRUE(params[1].IsNull());
  EXPECT_EQ(params[2].AsInteger(), 7);
  EXPECT_EQ(params[3].AsInteger(), 7);
  EXPECT_EQ(params[2].DataType, TFieldType::ftInteger);
  EXPECT_TRUE(params[1].Bound);
}

TEST(BindParams, MapsTypesSizesAndValues) {
  TDbParams params;
  // The value carries a time fraction, but the bound date value is the whole day, 45435.0.
  params.Add(TDbParam("d")).SetAsDate(45435.6041);  // 2024-05-23 14:30
  params.Add(TDbParam("s")).SetAsString("abcd");
  params.Add(TDbParam("auto", TFieldType::ftAutoInc)).Value = 5;
  params.Add(TDbParam("fixed", TFieldType::ftFixedChar)).Value = "xy";
  params.Add(TDbParam("graphic", TFieldType::ftGraphic)).Value = "g";
  params.Add(TDbParam("bytes", TFieldType::ftVarBytes)).Value = "raw";
  auto& sized = params.Add(TDbParam("sized", TFieldType::ftString));
  sized.Size = 40;
  sized.Value = "short";
  auto& out = params.Add(TDbParam("out", TFieldType::ftString, TParamType::ptOutput));
  out.Value = "abc";
  params.Add(TDbParam("missing", TFieldType::ftInteger));

  const std::vector<TParamDesc> d = BindParams(params);
  // There is one description per parameter, in the order added, including the one never given a
  // value.
  ASSERT_EQ(d.size(), 9u);
  EXPECT_EQ(d[0].DataType, dtDate);
  EXPECT_EQ(d[0].Value, TVariant(45435.0));
  EXPECT_EQ(d[1].DataType, dtString);
  // Without a set Size, a string's size is its value length: "abcd" gives 4 and the fixed char
  // "xy" gives 2.
  EXPECT_EQ(d[1].Size, 4);
  EXPECT_EQ(d[2].DataType, dtInteger);
  EXPECT_EQ(d[3].DataType, dtString);
  EXPECT_EQ(d[3].Size, 2);
  // ftGraphic maps to dtUnknown, while ftVarBytes carries its value as TBytes.
  EXPECT_EQ(d[4].DataType, dtUnknown);
  EXPECT_EQ(d[5].DataType, dtVarBytes);
  EXPECT_EQ(d[5].Value, TVariant(TBytes{"raw"}));
  // A set Size of 40 is kept even though "short" is 5 bytes; the output parameter's size stays 0
  // despite its value "abc".
  EXPECT_EQ(d[6].Size, 40);
  EXPECT_EQ(d[7].Size, 0);
  EXPECT_EQ(d[7].ParamType, TParamType::ptOutput);
  EXPECT_TRUE(d[8].IsNull());
  EXPECT_EQ(d[8].Name, "missing");
}

}  // namespace
}  // namespace zel
