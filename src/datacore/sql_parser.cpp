/*
 * Splits a statement text into lexemes and reports each one with a code. `ReadLexeme` checks for
 * comments first, then classifies the byte at the current position through the virtual `ClassOf`,
 * and reads a whole blank run, string, identifier, number or single symbol. `GetNext` drops blanks
 * and comments according to the `Omit` flags and records where the returned lexeme starts, and
 * `ToLexeme` calls it repeatedly. `TMyParser` supplies the symbol and keyword tables, MySQL's
 * extra character classes and its line comments. Both tables are stored sorted by upper-cased text
 * so lookups can binary-search them.
 */
#include "datacore/sql_parser.h"

#include <algorithm>
#include <cstdio>

#include "platform/ascii_case.h"
#include "platform/regional_settings.h"

namespace zel {
namespace {

// The key is upper-cased and binary-searched in a list that `SortedByText` prepared, so "select"
// finds ("SELECT", 42). A missing entry returns 0, which is why no listed code may be 0: 0 is also
// lcEnd.
int FindCode(const std::vector<std::pair<std::string, int>>& list, std::string_view text) {
  const std::string key = AsciiUpperCase(text);
  const auto it =
      std::lower_bound(list.begin(), list.end(), key,
                       [](const auto& entry, const std::string& k) { return entry.first < k; });
  return it != list.end() && it->first == key ? it->second : 0;
}

// This is a linear scan because the lists are ordered by text, not by code.
bool ListHasCode(const std::vector<std::pair<std::string, int>>& list, int code) {
  return std::any_of(list.begin(), list.end(), [code](const auto& e) { return e.second == code; });
}

// The entries are upper-cased before sorting so that `FindCode`'s upper-cased key matches them.
// When the same text appears twice, the pair with the smaller code sorts first and is the one
// `lower_bound` finds.
std::vector<std::pair<std::string, int>> SortedByText(
    std::vector<std::pair<std::string, int>> list) {
  for (auto& entry : list) entry.first = AsciiUpperCase(entry.first);
  std::sort(list.begin(), list.end());
  return list;
}

}  // namespace

// Numbers are split on the regional decimal separator unless the caller sets `DecSeparator`, as
// `ScanParameters` does with '.'.
TParser::TParser(std::string text)
    : DecSeparator(Regional().DecimalSeparator), text_(std::move(text)) {}

void TParser::SetSymbols(std::vector<std::pair<std::string, int>> symbols) {
  symbols_ = SortedByText(std::move(symbols));
}

void TParser::SetKeywords(std::vector<std::pair<std::string, int>> keywords) {
  keywords_ = SortedByText(std::move(keywords));
}

int TParser::SymbolCode(std::string_view symbol) const { return FindCode(symbols_, symbol); }
int TParser::KeywordCode(std::string_view word) const { return FindCode(keywords_, word); }
// Rejecting zero and negative codes up front keeps lexeme-class codes such as lcIdent from being
// looked up.
bool TParser::IsKeywordCode(int code) const { return code > 0 && ListHasCode(keywords_, code); }
bool TParser::IsSymbolCode(int code) const { return code > 0 && ListHasCode(symbols_, code); }

// The only blanks are tab, LF, CR and space. Bytes 128 and above count as letters, so multi-byte
// UTF-8 names read as identifiers. The base class never returns IdentQuote.
TParser::CharClass TParser::ClassOf(unsigned char c) const {
  if (c == 9 || c == 10 || c == 13 || c == 32) return CharClass::Blank;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 128)
    return CharClass::Letter;
  if (c >= '0' && c <= '9') return CharClass::Digit;
  if (c == '\'' || c == '"') return CharClass::StringQuote;
  if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
      (c >= 123 && c <= 126))
    return CharClass::Symbol;
  return CharClass::Unknown;
}

// The base lexer has no line comments.
size_t TParser::LineCommentStart(size_t) const { return 0; }

// Advance counts each newline it passes to keep `line_`, and it stops at the end of the text, so a
// count that runs past the end does no harm.
void TParser::Advance(size_t count) {
  for (size_t i = 0; i < count && pos_ < text_.size(); ++i, ++pos_)
    if (text_[pos_] == '\n') ++line_;
}

void TParser::RaiseUnknown(unsigned char c) const {
  char code[8];
  // The byte is shown as four hex digits; byte 1, for example, gives "$0001".
  std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(c));
  throw EParserError(std::string("Parser: The unknown symbol '") + static_cast<char>(c) + "'  $" +
                     code);
}

// The scan starts at the opening quote. A backslash, when allowed, skips the next byte, and `min`
// stops a trailing backslash from running past the end. A quote followed by the same quote is
// skipped as a pair, and the first quote that is not doubled closes the string. Escapes are kept
// as written: 'it''s' closes at i=7, and its inner text is "it''s".
int TParser::ReadQuoted(std::string& lexeme, size_t start, bool backslash_escapes, int code) {
  // A doubled quote stands for itself; an unterminated text runs to the end.
  const auto quote = static_cast<unsigned char>(text_[start]);
  const size_t size = text_.size();
  size_t i = start + 1;
  bool closed = false;
  while (i < size) {
    if (backslash_escapes && text_[i] == '\\') {
      i = std::min(i + 2, size);
      continue;
    }
    if (static_cast<unsigned char>(text_[i]) == quote) {
      if (i + 1 < size && static_cast<unsigned char>(text_[i + 1]) == quote) {
        i += 2;
        continue;
      }
      ++i;
      closed = true;
      break;
    }
    ++i;
  }
  // If the text never closes there is no closing quote to drop, so only the opening one is cut.
  if (QuotedString)
    lexeme.assign(text_, start, i - start);
  else
    lexeme.assign(text_, start + 1, i - start - 1 - (closed ? 1 : 0));
  Advance(i - start);
  return code;
}

int TParser::ReadLexeme(std::string& lexeme) {
  lexeme.clear();
  const size_t size = text_.size();
  if (pos_ >= size) return lcEnd;
  const size_t start = pos_;

  if (!CommentBegin.empty() && text_.compare(start, CommentBegin.size(), CommentBegin) == 0) {
    const size_t end = text_.find(CommentEnd, start + CommentBegin.size());
    const size_t stop = end == std::string::npos ? size : end + CommentEnd.size();
    lexeme.assign(text_, start, stop - start);
    Advance(stop - start);
    return lcComment;
  }
  // Only whether the returned length is non-zero matters here. The comment stops before the '\n',
  // which is then read as a blank.
  if (LineCommentStart(start) > 0) {
    const size_t end = text_.find('\n', start);
    const size_t stop = end == std::string::npos ? size : end;
    lexeme.assign(text_, start, stop - start);
    Advance(stop - start);
    return lcComment;
  }

  const auto c = static_cast<unsigned char>(text_[start]);
  size_t i = start + 1;
  switch (ClassOf(c)) {
    case CharClass::Blank: {
      while (i < size && ClassOf(static_cast<unsigned char>(text_[i])) == CharClass::Blank) ++i;
      lexeme.assign(text_, start, i - start);
      Advance(i - start);
      return lcBlank;
    }
    case CharClass::StringQuote:
      return ReadQuoted(lexeme, start, /*backslash_escapes=*/true, lcString);
    case CharClass::IdentQuote:
      return ReadQuoted(lexeme, start, /*backslash_escapes=*/false, lcIdent);
    // Letters may be followed by digits. The keyword lookup ignores case, identifiers keep their
    // case, and keywords are upper-cased only while `Uppered` is set.
    case CharClass::Letter: {
      while (i < size) {
        const CharClass k = ClassOf(static_cast<unsigned char>(text_[i]));
        if (k != CharClass::Letter && k != CharClass::Digit) break;
        ++i;
      }
      lexeme.assign(text_, start, i - start);
      Advance(i - start);
      const int code = KeywordCode(lexeme);
      if (code == 0) return lcIdent;
      if (Uppered) lexeme = AsciiUpperCase(lexeme);
      return code;
    }
    case CharClass::Digit: {
      auto is_digit = [&](size_t at) { return at < size && text_[at] >= '0' && text_[at] <= '9'; };
      while (is_digit(i)) ++i;
      // A fraction is read only when a digit follows the separator. "1.5" is one number, while
      // "1." gives the number "1" and then the symbol ".".
      if (i < size && text_[i] == DecSeparator && is_digit(i + 1)) {
        i += 2;
        while (is_digit(i)) ++i;
      }
      lexeme.assign(text_, start, i - start);
      Advance(i - start);
      return lcNumber;
    }
    // A symbol is always a single byte, so "::" is read as two colons and ":=" as a colon followed
    // by "=". A byte that is not in the list returns lcSymbol, with the byte as the lexeme.
    case CharClass::Symbol: {
      lexeme.assign(1, static_cast<char>(c));
      Advance(1);
      const int code = SymbolCode(lexeme);
      return code != 0 ? code : lcSymbol;
    }
    case CharClass::Unknown: break;
  }
  // Unknown bytes end up here. `RaiseUnknown` never returns, so the function needs no final
  // return.
  RaiseUnknown(c);
}

int TParser::GetNext(std::string& lexeme) {
  for (;;) {
    const size_t start = pos_;
    const int start_line = line_;
    const int code = ReadLexeme(lexeme);
    // Skipped lexemes leave the previous positions untouched. `PrevPos` therefore points at the
    // start of the lexeme actually returned, which `ScanParameters` relies on to locate the colon.
    if ((code == lcBlank && OmitBlank) || (code == lcComment && OmitComment)) continue;
    prev_prev_pos_ = prev_pos_;
    prev_pos_ = start;
    prev_line_ = start_line;
    return code;
  }
}

// Every lexeme before the match is discarded. At the end of the text the position stays at the
// end.
bool TParser::ToLexeme(int code) {
  std::string lexeme;
  for (;;) {
    const int got = GetNext(lexeme);
    if (got == code) return true;
    if (got == lcEnd) return false;
  }
}

bool TParser::ToLexeme(std::string_view symbol_or_keyword) {
  // The symbol table is searched first, so a text listed in both tables resolves to its symbol
  // code.
  int code = SymbolCode(symbol_or_keyword);
  if (code == 0) code = KeywordCode(symbol_or_keyword);
  return code != 0 && ToLexeme(code);
}

// ---- MySQL ----

TMyParser::TMyParser(std::string text) : TParser(std::move(text)) {
  // Symbols use codes 1-7 and keywords 8-55, so the two code ranges never overlap.
  SetSymbols({{"*", 1}, {"=", 2}, {":", 3}, {",", 4}, {".", 5}, {"/", 6}, {";", 7}});
  SetKeywords({{"AND", 8},         {"AS", 9},           {"BY", 10},
               {"CHARSET", 11},    {"COLUMNS", 12},     {"CREATE", 13},
               {"CROSS", 14},      {"DELETE", 15},      {"DELIMITER", 16},
               {"DESC", 17},       {"DESCRIBE", 18},    {"EXPLAIN", 19},
               {"FOR", 20},        {"FORCE", 21},       {"FROM", 22},
               {"FUNCTION", 23},   {"GROUP", 24},       {"HAVING", 25},
               {"IGNORE", 26},     {"INNER", 27},       {"INSERT", 28},
               {"INTO", 29},       {"IS", 30},          {"JOIN", 31},
               {"LEFT", 32},       {"LIMIT", 33},       {"LOCK", 34},
               {"NATURAL", 35},    {"OR", 36},          {"ORDER", 37},
               {"PRIVILEGES", 38}, {"PROCEDURE", 39},   {"REPLACE", 40},
               {"RIGHT", 41},      {"SELECT", 42},      {"SHOW", 43},
               {"SLAVE", 44},      {"STATUS", 45},      {"STRAIGHT_JOIN", 46},
               {"TRIGGER", 47},    {"UPDATE", 48},      {"USE", 49},
               {"WHERE", 50},      {"HANDLER", 51},     {"SET", 52},
               {"DISTINCT", 53},   {"DISTINCTROW", 54}, {"ENGINES", 55}});
}

// These literal codes must stay equal to those given in `SetKeywords`: 50 WHERE, 24 GROUP, 25
// HAVING, 37 ORDER, 33 LIMIT, 39 PROCEDURE, 20 FOR, 34 LOCK.
bool TMyParser::IsClauseKeyword(int code) {
  switch (code) {
    case 50:
    case 24:
    case 25:
    case 37:
    case 33:
    case 39:
    case 20:
    case 34: return true;
    default: return false;
  }
}

TParser::CharClass TMyParser::ClassOf(unsigned char c) const {
  if (c == '$') return CharClass::Letter;
  // A back-quoted identifier is read without backslash escapes, so only a doubled back quote
  // stands for itself.
  if (c == '`') return CharClass::IdentQuote;
  return TParser::ClassOf(c);
}

size_t TMyParser::LineCommentStart(size_t pos) const {
  const std::string& t = Text();
  if (pos >= t.size()) return 0;
  // "#" starts a comment anywhere. "--" starts one only when a space, tab, LF or CR follows it, so
  // "a--b" and a trailing "--" are read as symbols.
  if (t[pos] == '#') return 1;
  if (t[pos] == '-' && pos + 2 < t.size() && t[pos + 1] == '-' &&
      (t[pos + 2] == ' ' || t[pos + 2] == '\t' || t[pos + 2] == '\n' || t[pos + 2] == '\r'))
    return 3;
  return 0;
}

}  // namespace zel
