/*
 * Parses an IndexFieldNames text into sort columns. IndexLexer splits the text into separators,
 * identifiers, quoted strings, bracketed names and single-character leftovers.
 * ParseIndexFieldNames reads one field item at a time from those tokens: a name token, then
 * modifier words, closed by a separator or the end of the text. Each name is resolved through
 * find_field, and every syntax problem raises the same EDbError through InvalidFormat.
 */
#include "datacore/sort_columns.h"

#include <array>
#include <cctype>

#include "datacore/db_error.h"
#include "platform/ascii_case.h"

namespace zel {
namespace {

[[noreturn]] void InvalidFormat() { throw EDbError(0, "Invalid IndexFieldNames format!"); }

enum class TokenKind { End, Separator, Identifier, Quoted, Bracketed, Other };

struct Token {
  TokenKind Kind = TokenKind::End;
  std::string Text;
};

// Bytes from 0x80 up count as letters, so non-ASCII names work unquoted, byte by byte.
bool IsIdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsIdentPart(unsigned char c) { return IsIdentStart(c) || std::isdigit(c) || c == '$'; }

// The comparison ignores case, so "null" or "Or" is rejected as a bare name and must be quoted or
// bracketed.
bool IsReservedWord(std::string_view word) {
  static constexpr std::array<std::string_view, 8> kWords = {"AND", "FALSE", "IS", "LIKE",
                                                             "NOT", "NULL",  "OR", "TRUE"};
  for (std::string_view reserved : kWords)
    if (SameTextIgnoreCase(word, reserved)) return true;
  return false;
}

// Reads the text of the filter-expression lexer, one token at a time.
class IndexLexer {
 public:
  explicit IndexLexer(std::string_view text) : text_(text) {}

  Token Next() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    // At the end of the text, Next returns a default token whose kind is End.
    if (pos_ == text_.size()) return {};
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == ';' || c == ',') {
      ++pos_;
      return {TokenKind::Separator, {}};
    }
    if (c == '[') {
      // The name runs to the first "]", so it cannot contain one; for example, "[Order Date] DESC"
      // yields "Order Date" with its blank kept.
      const std::size_t close = text_.find(']', pos_ + 1);
      if (close == std::string_view::npos) InvalidFormat();
      Token token{TokenKind::Bracketed, std::string(text_.substr(pos_ + 1, close - pos_ - 1))};
      pos_ = close + 1;
      return token;
    }
    if (c == '\'' || c == '"') return Quoted(static_cast<char>(c));
    if (IsIdentStart(c)) {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && IsIdentPart(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      return {TokenKind::Identifier, std::string(text_.substr(start, pos_ - start))};
    }
    // Numbers, operators and any other symbol cannot stand in an index list.
    return {TokenKind::Other, std::string(1, static_cast<char>(c))};
  }

 private:
  // A doubled quote stands for one quote character; for example, 'O''Neil' yields O'Neil. The
  // other quote character needs no escape.
  Token Quoted(char quote) {
    std::string value;
    ++pos_;
    while (pos_ < text_.size()) {
      if (text_[pos_] == quote) {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == quote) {
          value += quote;
          pos_ += 2;
          continue;
        }
        ++pos_;
        return {TokenKind::Quoted, value};
      }
      value += text_[pos_++];
    }
    InvalidFormat();  // unterminated quote
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

TSortColumns ParseIndexFieldNames(std::string_view text, const TFieldLookup& find_field,
                                  TSortType default_sort_type) {
  TSortColumns columns;
  IndexLexer lexer(text);
  Token token = lexer.Next();
  while (token.Kind != TokenKind::End) {
    // Leading, trailing or repeated separators add no column; for example, ";a,,b;" gives two
    // columns.
    if (token.Kind == TokenKind::Separator) {  // empty item
      token = lexer.Next();
      continue;
    }
    std::string name;
    switch (token.Kind) {
      case TokenKind::Identifier:
        if (IsReservedWord(token.Text)) InvalidFormat();
        name = token.Text;
        break;
      case TokenKind::Quoted:
      case TokenKind::Bracketed: name = token.Text; break;
      default: InvalidFormat();
    }
    TSortColumn column;
    column.SortType = default_sort_type;
    bool have_direction = false, have_comparison = false;
    // Modifiers are read until the first token that is not an identifier; for example, "Name DESC
    // CIS, Id" gives Name descending and case-insensitive, and Id ascending with the default sort
    // type.
    for (token = lexer.Next(); token.Kind == TokenKind::Identifier; token = lexer.Next()) {
      const std::string& word = token.Text;
      if (SameTextIgnoreCase(word, "ASC") || SameTextIgnoreCase(word, "DESC")) {
        if (have_direction) InvalidFormat();
        have_direction = true;
        // ASC leaves DescendingOrder false.
        column.DescendingOrder = SameTextIgnoreCase(word, "DESC");
      } else if (SameTextIgnoreCase(word, "CIS") || SameTextIgnoreCase(word, "CS") ||
                 SameTextIgnoreCase(word, "BIN")) {
        if (have_comparison) InvalidFormat();
        have_comparison = true;
        column.SortType = SameTextIgnoreCase(word, "CIS")  ? stCaseInsensitive
                          : SameTextIgnoreCase(word, "CS") ? stCaseSensitive
                                                           : stBinary;
      } else {
        InvalidFormat();
      }
    }
    // This catches a number, symbol or quoted text after a name; for example, "a 5" stops here.
    if (token.Kind != TokenKind::Separator && token.Kind != TokenKind::End) InvalidFormat();
    // Items are resolved in order, so whichever problem comes first, a syntax error or an unknown
    // field, decides the exception, and no columns are returned when one is raised.
    column.FieldDesc = find_field(name);
    if (column.FieldDesc == nullptr) throw EDbError(0, "Field " + name + " not found");
    columns.push_back(column);
  }
  return columns;
}

}  // namespace zel
