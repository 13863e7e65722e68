/*
 * Tests turning values into SQL text: RenderLiteral per data type and under the literal options,
 * QuoteSqlString against a byte-by-byte reference built from SqlEscapeLetter, and
 * AssembleStatement, which puts rendered parameters into a statement scanned by ScanParameters.
 * Each check compares exact output text, so any change in quoting, number or date formatting shows
 * up as a failure.
 */
#include "datacore/sql_literals.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/regional_settings.h"

namespace zel {
namespace {

// One table row: the data type to render as, the value, and the exact text expected; a default
// TVariant is a null value.
struct LiteralCase {
  int data_type;
  TVariant value;
  std::string expected;
};

const double kMay23 = 45435;                    // 2024-05-23
const double kMay23At1430 = 45435 + 14.5 / 24;  // 2024-05-23 14:30

TEST(RenderLiteral, FollowsTheTableOfDataTypes) {
  RegionalSettings comma;
  comma.DecimalSeparator = ',';
  // A comma decimal separator is in force for the whole table, so the float cases check that
  // output still uses a dot and that the text "1234,5" is read as a number.
  ScopedRegionalSettings scoped(comma);
  const std::vector<LiteralCase> cases = {
      {dtString, TVariant(), "NULL"},
      {dtInteger, TVariant(), "NULL"},
      {dtDate, kZeroDateValue, "'0000-00-00 00:00:00'"},
      {dtTime, kZeroDateValue, "'0000-00-00 00:00:00'"},
      {dtDateTime, kZeroDateValue, "'0000-00-00 00:00:00'"},
      {dtString, "O'Brien", "'O\\'Brien'"},
      {dtMemo, "a\\b", "'a\\\\b'"},
      {dtString, "", "''"},
      {dtWideMemo, std::string("\0\n\r\x1A\"'\\", 7), "'\\0\\n\\r\\Z\\\"\\'\\\\'"},
      {dtBlob, TBytes{std::string("\x00\xFF'", 3)}, std::string("'\\0\xFF\\''")},
      {dtString, "'S\xC3O\n", "'\\'S\xC3O\\n'"},
      {dtUnknown, "x", "'x'"},
      {dtFloat, 1234.5, "1234.5"},
      {dtFloat, "1234,5", "1234.5"},
      {dtCurrency, 0.1 + 0.2, "0.3"},
      {dtFloat, 1e20, "1E20"},
      {dtFloat, 1.5e-7, "1.5E-7"},
      {dtFloat, -2.0, "-2"},
      {dtBCD, 1.23456, "1.2346"},
      {dtFMTBCD, 9.87654321, "9.87654321"},
      {dtDate, kMay23At1430, "'2024-05-23'"},
      {dtDateTime, kMay23At1430, "'2024-05-23 14:30:00'"},
      {dtDateTime, kMay23 + 86399.9996 / 86400, "'2024-05-24 00:00:00'"},
      {dtTime, 7.0 / 24 + 5.0 / 1440, "'7:5:0'"},
      {dtTime, -1.5 / 24, "'-1:30:0'"},
      {dtTime, 1.25, "'30:0:0'"},
      {dtTime, 2.5 / 86400, "'0:0:2'"},  // ties to even
      {dtTime, 3.5 / 86400, "'0:0:4'"},
      {dtBoolean, true, "b'1'"},
      {dtBoolean, false, "b'0'"},
      {dtInteger, 42, "42"},
      {dtLargeint, int64_t{-9007199254740993}, "-9007199254740993"},
      {dtSmallint, "17", "17"},
      {dtWord, 2.5, "2.5"},
  };
  // The null flag comes from the value itself, so the TVariant() rows must render NULL whatever
  // their type.
  for (const auto& c : cases)
    EXPECT_EQ(RenderLiteral(c.data_type, c.value, c.value.IsNull(), TLiteralOptions{}), c.expected)
        << "type " << c.data_type << " expected " << c.expected;
}

TEST(RenderLiteral, NullFlagWinsOverTheValue) {
  EXPECT_EQ(RenderLiteral(dtInteger, 5, true, TLiteralOptions{}), "NULL");
}

// With the default options true renders as b'1'; a major version of 4 gives the bare digits
// instead.
TEST(RenderLiteral, BooleansArePlainNumbersBeforeVersion5) {
  TLiteralOptions old_server;
  old_server.ServerMajorVersion = 4;
  EXPECT_EQ(RenderLiteral(dtBoolean, true, false, old_server), "1");
  EXPECT_EQ(RenderLiteral(dtBoolean, false, false, old_server), "0");
}

// With UseUnicode the single text byte comes out as two bytes, while the same byte in a blob is
// copied unchanged.
TEST(RenderLiteral, UnicodeConvertsTextButNotBytes) {
  TLiteralOptions unicode;
  unicode.UseUnicode = true;
  EXPECT_EQ(RenderLiteral(dtString, "a\xE7'", false, unicode), "'a\xC3\xA7\\''");
  EXPECT_EQ(RenderLiteral(dtBlob, TBytes{"a\xE7"}, false, unicode), "'a\xE7'");
}

// Ten input bytes with two apostrophes give 10 + 2 doubled + 2 quotes = 14 output bytes;
// backslash, NUL, newline and the rest pass through as they are.
TEST(RenderLiteral, NoBackslashEscapesDoublesTheApostropheOnly) {
  TLiteralOptions plain;
  plain.NoBackslashEscapes = true;
  const std::string nasty("a'b\\'c\0\n\x1A\"", 10);
  EXPECT_EQ(RenderLiteral(dtString, nasty, false, plain), std::string("'a''b\\''c\0\n\x1A\"'", 14));
  EXPECT_EQ(RenderLiteral(dtVarBytes, TBytes{"\\'"}, false, plain), "'\\'''");
}

// The quoted text as the byte-by-byte rule makes it from the one list of bytes to escape.
std::string QuotedByteByByte(std::string_view text, bool no_backslash_escapes) {
  // The reference quoting: with no backslash escapes only an apostrophe is doubled; otherwise a
  // byte gets a backslash and its letter when SqlEscapeLetter returns nonzero for it.
  std::string out = "'";
  for (const char c : text) {
    if (no_backslash_escapes) {
      out += c;
      if (c == '\'') out += '\'';
    } else if (const char letter = SqlEscapeLetter(static_cast<unsigned char>(c)); letter != 0) {
      out += '\\';
      out += letter;
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Collects every byte value with a nonzero escape letter, so adding or dropping one from the
// escape list fails here.
TEST(QuoteSqlString, TheListOfBytesToEscapeIsTheOneWeKnow) {
  std::string escaped;
  for (int byte = 0; byte < 256; ++byte)
    if (SqlEscapeLetter(static_cast<unsigned char>(byte)) != 0) escaped += static_cast<char>(byte);
  EXPECT_EQ(escaped, std::string("\0\n\r\x1A\"'\\", 7));
  EXPECT_EQ(QuoteSqlString(std::string("\0\n\r\x1A\"'\\", 7), false), "'\\0\\n\\r\\Z\\\"\\'\\\\'");
}

TEST(QuoteSqlString, EveryByteAtEveryPositionComesOutAsTheByteByByteRuleSays) {
  // Long texts are scanned sixteen bytes at a time: each of the 256 byte values at each position
  // 0-40 of a 41-byte text (inside the first, second and third block and the tail), in both modes.
  const std::string filler = "Descri\xE7\xE3o de produto com texto longo ....";
  ASSERT_EQ(filler.size(), 41u);
  for (const bool no_backslash_escapes : {false, true}) {
    for (int byte = 0; byte < 256; ++byte) {
      for (size_t at = 0; at < filler.size(); ++at) {
        std::string text = filler;
        text[at] = static_cast<char>(byte);
        const std::string got = QuoteSqlString(text, no_backslash_escapes);
        // Stops at the first mismatch so one fault does not flood the log with up to 256 × 41 × 2
        // = 20992 failures.
        if (got != QuotedByteByByte(text, no_backslash_escapes)) {
          ADD_FAILURE() << "byte " << byte << " at " << at << " no-backslash "
                        << no_backslash_escapes;
          return;
        }
      }
    }
    // A text made only of escape bytes, each list entry three times over, checks escapes that sit
    // next to each other.
    std::string all_special;
    for (int i = 0; i < 3; ++i)
      for (const TSqlEscape& escape : kSqlBackslashEscapes) all_special += escape.Byte;
    EXPECT_EQ(QuoteSqlString(all_special, no_backslash_escapes),
              QuotedByteByByte(all_special, no_backslash_escapes));
    EXPECT_EQ(QuoteSqlString("", no_backslash_escapes), "''");
  }
}

// Number and date types raise EVariantError for text that does not parse, for infinity, and for a
// value too large to be a date, so such input never reaches the statement.
TEST(RenderLiteral, NumbersNeverTakeRawText) {
  EXPECT_THROW(RenderLiteral(dtInteger, "1; drop table t", false, TLiteralOptions{}),
               EVariantError);
  EXPECT_THROW(RenderLiteral(dtFloat, "1 or 1=1", false, TLiteralOptions{}), EVariantError);
  EXPECT_THROW(
      RenderLiteral(dtFloat, std::numeric_limits<double>::infinity(), false, TLiteralOptions{}),
      EVariantError);
  EXPECT_THROW(RenderLiteral(dtDate, 1e300, false, TLiteralOptions{}), EVariantError);
}

TEST(AssembleStatement, PutsLiteralsAtThePlaceholdersOnly) {
  // The '?' inside the quoted text is not a placeholder; only :a, :b and :c take parameters, in
  // order, and :b has no value so it becomes NULL.
  const TScannedSql scanned = ScanParameters("select '?\xE7', :a, :b from t where c = :c");
  std::vector<TParamDesc> params(3);
  params[0].DataType = dtString;
  params[0].Value = "x?'";
  params[1].DataType = dtInteger;
  params[2].DataType = dtDate;
  params[2].Value = kMay23;
  EXPECT_EQ(AssembleStatement(scanned, params, TLiteralOptions{}),
            "select '?\xE7', 'x?\\'', NULL from t where c = '2024-05-23'");
  TLiteralOptions unicode;
  unicode.UseUnicode = true;
  EXPECT_EQ(AssembleStatement(scanned, params, unicode),
            "select '?\xC3\xA7', 'x?\\'', NULL from t where c = '2024-05-23'");
  // Two parameters for three placeholders makes AssembleStatement throw instead of leaving a
  // placeholder unfilled.
  params.pop_back();
  EXPECT_THROW(AssembleStatement(scanned, params, TLiteralOptions{}), Exception);
}

}  // namespace
}  // namespace zel
