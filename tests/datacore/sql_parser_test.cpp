/*
 * Tests TMyParser, which splits SQL text into lexemes: each GetNext call returns a code and fills
 * in the lexeme text, until lcEnd. Keywords and some symbols have numbers of their own; everything
 * else gets a class such as lcIdent, lcString, lcNumber, lcComment or lcBlank. Fields set on the
 * parser before reading (OmitBlank, OmitComment, QuotedString, Uppered, DecSeparator) change what
 * comes back. ToLexeme skips ahead to a keyword while recording positions.
 */
#include "datacore/sql_parser.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/regional_settings.h"

namespace zel {
namespace {

using Lexemes = std::vector<std::pair<int, std::string>>;

// Drains a parser into (code, lexeme) pairs; by default blanks are dropped, comments are kept and
// strings lose their quotes.
Lexemes LexAll(const std::string& text, bool omit_blank = true, bool omit_comment = false,
               bool quoted = false) {
  TMyParser parser(text);
  parser.OmitBlank = omit_blank;
  parser.OmitComment = omit_comment;
  parser.QuotedString = quoted;
  // Fixing the separator keeps results independent of the regional settings, which the parser uses
  // otherwise.
  parser.DecSeparator = '.';
  Lexemes out;
  std::string lexeme;
  for (int code = parser.GetNext(lexeme); code != lcEnd; code = parser.GetNext(lexeme))
    out.emplace_back(code, lexeme);
  return out;
}

TEST(MyParser, ClassifiesTheLexemesOfAStatement) {
  // Symbols with numbers of their own ("*", "=", ":", ".", ";") come back under them, and the
  // others as lcSymbol. In "3.x" no digit follows the point, so it stands alone between the number
  // and the identifier. The high bytes start an identifier.
  const Lexemes expected = {{42, "SELECT"},
                            {1, "*"},
                            {22, "FROM"},
                            {lcIdent, "movimentacao"},
                            {50, "WHERE"},
                            {lcSymbol, "("},
                            {lcIdent, "data"},
                            {2, "="},
                            {3, ":"},
                            {lcIdent, "Mdata"},
                            {lcSymbol, ")"},
                            {8, "AND"},
                            {lcIdent, "x$1"},
                            {lcSymbol, ">"},
                            {lcNumber, "12.5"},
                            {36, "OR"},
                            {lcIdent, "_y"},
                            {2, "="},
                            {lcString, "it\\'s"},
                            {7, ";"},
                            {lcIdent, "\xE7\xE3o"},
                            {lcNumber, "3"},
                            {5, "."},
                            {lcIdent, "x"}};
  EXPECT_EQ(LexAll("select * from movimentacao where (data=:Mdata) and x$1>12.5 or _y='it\\'s';"
                   "\xE7\xE3o 3.x"),
            expected);
}

TEST(MyParser, KeywordsMatchIgnoringCaseAndComeBackUpperCasedOnlyWhenAsked) {
  TMyParser parser("Straight_Join delimiter");
  std::string lexeme;
  EXPECT_EQ(parser.GetNext(lexeme), 46);
  EXPECT_EQ(lexeme, "STRAIGHT_JOIN");
  // Uppered applies to lexemes read after it changes. Matching ignores case either way, so
  // "delimiter" still gets keyword code 16.
  parser.Uppered = false;
  EXPECT_EQ(parser.GetNext(lexeme), 16);
  EXPECT_EQ(lexeme, "delimiter");
}

TEST(MyParser, StringsCommentsAndQuotedIdentifiersAreSingleLexemes) {
  struct Case {
    std::string text;
    Lexemes expected;
  };
  const std::vector<Case> cases = {
      {"'a:b' \"c\\\"d\"", {{lcString, "'a:b'"}, {lcBlank, " "}, {lcString, "\"c\\\"d\""}}},
      {"`we:ird``x` y", {{lcIdent, "`we:ird``x`"}, {lcBlank, " "}, {lcIdent, "y"}}},
      {"/* :a */b", {{lcComment, "/* :a */"}, {lcIdent, "b"}}},
      {"# :a\nb", {{lcComment, "# :a"}, {lcBlank, "\n"}, {lcIdent, "b"}}},
      {"-- :a\r\nb", {{lcComment, "-- :a\r"}, {lcBlank, "\n"}, {lcIdent, "b"}}},
      {"--:a", {{lcSymbol, "-"}, {lcSymbol, "-"}, {3, ":"}, {lcIdent, "a"}}},
      {"'open", {{lcString, "'open"}}},
      {"/* open", {{lcComment, "/* open"}}},
      {"`open", {{lcIdent, "`open"}}},
      {"'ends in backslash\\", {{lcString, "'ends in backslash\\"}}},
  };
  // Blanks, comments and quotes are all kept here. A "-- " comment stops before the LF, leaving
  // the CR inside it, while "--" without a space is two minus signs. An unclosed string, comment
  // or quoted name runs to the end of the text.
  for (const auto& c : cases) EXPECT_EQ(LexAll(c.text, false, false, true), c.expected) << c.text;
}

TEST(MyParser, OmitsCommentsAndBlanksWhenAsked) {
  EXPECT_EQ(LexAll("a /* x */ -- y\n b # z", true, true),
            (Lexemes{{lcIdent, "a"}, {lcIdent, "b"}}));
}

TEST(MyParser, UnquotedStringLexemesLoseTheirQuotes) {
  EXPECT_EQ(LexAll("'abc' `d e`"), (Lexemes{{lcString, "abc"}, {lcIdent, "d e"}}));
}

TEST(MyParser, NumbersUseTheDecimalSeparatorOnlyWhenADigitFollows) {
  // In "2. 3" the point has a blank after it, so it is the symbol 5 and not part of the number.
  EXPECT_EQ(LexAll("1.5 2. 3"),
            (Lexemes{{lcNumber, "1.5"}, {lcNumber, "2"}, {5, "."}, {lcNumber, "3"}}));
  // The default separator is the regional one.
  RegionalSettings comma;
  comma.DecimalSeparator = ',';
  ScopedRegionalSettings scoped(comma);
  // No DecSeparator is set here, so the parser takes the comma from the regional settings in
  // force.
  TMyParser parser("1,5");
  std::string lexeme;
  EXPECT_EQ(parser.GetNext(lexeme), lcNumber);
  EXPECT_EQ(lexeme, "1,5");
}

TEST(MyParser, UnknownBytesRaiseWithTheCharacterAndItsCode) {
  // The explicit length 8 keeps the NUL byte in the text.
  EXPECT_THROW(LexAll(std::string("select \0", 8)), EParserError);
  for (int byte : {1, 8, 11, 12, 14, 31, 127}) {
    const std::string text = std::string("select ") + static_cast<char>(byte);
    try {
      LexAll(text);
      ADD_FAILURE() << "no error for byte " << byte;
    } catch (const EParserError& e) {
      char code[8];
      // The code is printed as four hex digits after "$", so byte 127 gives "$007F".
      std::snprintf(code, sizeof code, "%04X", byte);
      EXPECT_EQ(std::string(e.what()), std::string("Parser: The unknown symbol '") +
                                           static_cast<char>(byte) + "'  $" + code);
    }
  }
  // Inside strings and comments any byte is content.
  EXPECT_NO_THROW(LexAll(std::string("'\x01\x00' /*\x7F*/", 10)));
}

TEST(MyParser, ToLexemeFindsASymbolOrKeywordAndKeepsPositions) {
  TMyParser parser("select a from t\nwhere b = 1");
  ASSERT_TRUE(parser.ToLexeme(TMyParser::kWhere));
  // WHERE starts at offset 16, just after the LF at 15. PrevPrevPos 14 is the "t" before it
  // because blanks are skipped, and PrevLine counts lines from 1.
  EXPECT_EQ(parser.PrevPos(), 16u);
  EXPECT_EQ(parser.PrevPrevPos(), 14u);
  EXPECT_EQ(parser.PrevLine(), 2);
  EXPECT_FALSE(parser.ToLexeme(TMyParser::kOrder));
  TMyParser by_text("select a from t order by a");
  // The text form matches ignoring case; ORDER starts at offset 16 of this statement.
  EXPECT_TRUE(by_text.ToLexeme("Order"));
  EXPECT_EQ(by_text.PrevPos(), 16u);
  EXPECT_FALSE(by_text.ToLexeme("nonsense"));
  EXPECT_TRUE(TMyParser::IsClauseKeyword(TMyParser::kOrder));
  EXPECT_FALSE(TMyParser::IsClauseKeyword(TMyParser::kSelect));
}

}  // namespace
}  // namespace zel
