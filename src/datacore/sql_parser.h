// The SQL lexer: `TParser` walks a statement text lexeme by lexeme without being fooled by strings,
// comments and quoted identifiers; `TMyParser` gives it MySQL's character classes, symbols and
// keywords. Parameter scanning (sql_params_scan.h) and the SQL text helpers of the datasets build
// on it.
//
// Bounds: the lexer reads any bytes. An unterminated string, quoted identifier or block comment
// runs to the end of the text. A byte of no class (0-8, 11, 12, 14-31, 127) outside strings and
// comments raises EParserError "Parser: The unknown symbol 'c'  $XXXX". Positions are byte offsets.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/exceptions.h"

namespace zel {

class EParserError : public Exception {
 public:
  using Exception::Exception;
};

// Lexeme codes returned by `GetNext`; positive codes are those of listed symbols and keywords.
constexpr int lcEnd = 0;
constexpr int lcSymbol = -102;  // one character not in the symbol list
constexpr int lcIdent = -103;   // identifier, also a back-quoted one
constexpr int lcNumber = -105;
constexpr int lcString = -106;
constexpr int lcBlank = -107;    // only when blanks are not omitted
constexpr int lcComment = -108;  // only when comments are not omitted

class TParser {
 public:
  explicit TParser(std::string text);
  virtual ~TParser() = default;

  // Reads the next lexeme into `lexeme` and returns its code.
  int GetNext(std::string& lexeme);
  // Advances until the symbol or keyword with this code has been read; false at the end of text.
  bool ToLexeme(int code);
  // The same for a symbol or keyword given by its text; false when it is neither.
  bool ToLexeme(std::string_view symbol_or_keyword);

  // Byte offsets: where the lexeme last read starts, the one before it, and the current position.
  size_t PrevPos() const { return prev_pos_; }
  size_t PrevPrevPos() const { return prev_prev_pos_; }
  size_t CurrPos() const { return pos_; }
  // One-based line of the current position and of the lexeme last read.
  int CurrLine() const { return line_; }
  int PrevLine() const { return prev_line_; }
  const std::string& Text() const { return text_; }

  // The code of a symbol or keyword (case-insensitive), or 0 when it is not listed.
  int SymbolCode(std::string_view symbol) const;
  int KeywordCode(std::string_view word) const;
  bool IsKeywordCode(int code) const;
  bool IsSymbolCode(int code) const;

  bool OmitBlank = true;
  bool OmitComment = false;
  bool QuotedString = false;  // string and back-quoted lexemes keep their quotes
  bool Uppered = true;        // keywords come back upper-cased
  char DecSeparator;          // defaults to the regional decimal separator
  std::string CommentBegin = "/*";
  std::string CommentEnd = "*/";

 protected:
  enum class CharClass { Blank, Symbol, Letter, Digit, StringQuote, IdentQuote, Unknown };

  // The class of one byte; the MySQL lexer supplies its table.
  virtual CharClass ClassOf(unsigned char c) const;
  // Length of a line comment starting at `pos`, 0 when none starts there.
  virtual size_t LineCommentStart(size_t pos) const;

  // Lists sorted by upper-cased text; each entry's second is the lexeme code.
  void SetSymbols(std::vector<std::pair<std::string, int>> symbols);
  void SetKeywords(std::vector<std::pair<std::string, int>> keywords);

 private:
  int ReadLexeme(std::string& lexeme);
  // A quoted string or identifier starting at `start`; returns `code`.
  int ReadQuoted(std::string& lexeme, size_t start, bool backslash_escapes, int code);
  void Advance(size_t count);
  [[noreturn]] void RaiseUnknown(unsigned char c) const;

  std::string text_;
  size_t pos_ = 0;
  size_t prev_pos_ = 0;
  size_t prev_prev_pos_ = 0;
  int line_ = 1;
  int prev_line_ = 1;
  std::vector<std::pair<std::string, int>> symbols_;
  std::vector<std::pair<std::string, int>> keywords_;
};

class TMyParser : public TParser {
 public:
  explicit TMyParser(std::string text);

  // Named codes of the MySQL lexer.
  static constexpr int kSelect = 42;
  static constexpr int kWhere = 50;
  static constexpr int kOrder = 37;
  static constexpr int kBy = 10;

  // True for the keywords that end a WHERE condition: WHERE, GROUP, HAVING, ORDER, LIMIT,
  // PROCEDURE, FOR, LOCK.
  static bool IsClauseKeyword(int code);

 protected:
  CharClass ClassOf(unsigned char c) const override;
  size_t LineCommentStart(size_t pos) const override;
};

}  // namespace zel
