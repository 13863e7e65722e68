#include "mysql/wire/local_infile.h"

#include <cctype>

#include "platform/ascii_case.h"

namespace zel {
namespace {

struct Token {
  enum Kind { Word, Literal, Separator, Other } Type = Other;
  std::string Text;      // a word upper-cased; a literal's value with backslash escapes
  std::string RawValue;  // a literal's value without backslash escapes
};

bool IsWordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// Reads the literal opened by text[i]; false when it does not end.
bool ReadLiteral(std::string_view text, size_t& i, Token& token) {
  const char quote = text[i++];
  token.Type = Token::Literal;
  // Without escapes: only a doubled quote stands for the quote.
  std::string raw;
  size_t j = i;
  for (;; ++j) {
    if (j >= text.size()) return false;
    if (text[j] == quote) {
      if (j + 1 < text.size() && text[j + 1] == quote) {
        raw.push_back(quote);
        ++j;
        continue;
      }
      break;
    }
    raw.push_back(text[j]);
  }
  const size_t raw_end = j + 1;
  // With escapes.
  std::string escaped;
  for (j = i;; ++j) {
    if (j >= text.size()) {
      escaped = raw;  // an escape swallowed the closing quote: only the raw reading holds
      break;
    }
    const char c = text[j];
    if (c == '\\' && j + 1 < text.size()) {
      const char n = text[++j];
      switch (n) {
        case '0': escaped.push_back('\0'); break;
        case 'b': escaped.push_back('\b'); break;
        case 'n': escaped.push_back('\n'); break;
        case 'r': escaped.push_back('\r'); break;
        case 't': escaped.push_back('\t'); break;
        case 'Z': escaped.push_back('\x1a'); break;
        default: escaped.push_back(n); break;
      }
      continue;
    }
    if (c == quote) {
      if (j + 1 < text.size() && text[j + 1] == quote) {
        escaped.push_back(quote);
        ++j;
        continue;
      }
      break;
    }
    escaped.push_back(c);
  }
  token.Text = escaped;
  token.RawValue = raw;
  i = raw_end;
  return true;
}

std::vector<Token> Tokenize(std::string_view text) {
  std::vector<Token> tokens;
  size_t i = 0;
  bool in_executable_comment = false;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (c == '#' ||
               (c == '-' && text.substr(i, 2) == "--" &&
                (i + 2 >= text.size() || std::isspace(static_cast<unsigned char>(text[i + 2]))))) {
      const size_t end = text.find('\n', i);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else if (text.substr(i, 2) == "/*") {
      if (text.substr(i, 3) == "/*!" || text.substr(i, 4) == "/*M!") {
        i += text[i + 2] == '!' ? 3 : 4;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        in_executable_comment = true;
        continue;
      }
      const size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
    } else if (in_executable_comment && text.substr(i, 2) == "*/") {
      in_executable_comment = false;
      i += 2;
    } else if (c == '\'' || c == '"') {
      Token t;
      if (!ReadLiteral(text, i, t)) break;
      tokens.push_back(std::move(t));
    } else if (c == '`') {
      const size_t end = text.find('`', i + 1);
      if (end == std::string_view::npos) break;
      tokens.push_back({Token::Other, std::string(text.substr(i, end + 1 - i)), {}});
      i = end + 1;
    } else if (c == ';') {
      tokens.push_back({Token::Separator, ";", {}});
      ++i;
    } else if (IsWordByte(c)) {
      Token t{Token::Word, {}, {}};
      while (i < text.size() && IsWordByte(static_cast<unsigned char>(text[i])))
        t.Text.push_back(AsciiUpper(text[i++]));
      tokens.push_back(std::move(t));
    } else {
      tokens.push_back({Token::Other, std::string(1, static_cast<char>(c)), {}});
      ++i;
    }
  }
  return tokens;
}

bool IsWord(const std::vector<Token>& tokens, size_t at, std::string_view word) {
  return at < tokens.size() && tokens[at].Type == Token::Word && tokens[at].Text == word;
}

// True when `text` holds the letters of INFILE in any case: every statement that asks for a local
// file names that word, so the others (nearly all) need no scanning.
bool MentionsInfile(std::string_view text) {
  constexpr std::string_view kWord = "INFILE";
  // Only the F of the word is looked for byte by byte (memchr speed); each one found is compared
  // whole.
  for (const char f : {'F', 'f'}) {
    for (size_t at = text.find(f, 2); at != std::string_view::npos && at + 4 <= text.size();
         at = text.find(f, at + 1))
      if (SameTextIgnoreCase(text.substr(at - 2, kWord.size()), kWord)) return true;
  }
  return false;
}

// True for one statement (no ";") whose first word is not LOAD: it asks for no file. Every INSERT,
// UPDATE and SELECT a dataset sends is decided here without reading the rest of its text; a text
// that opens with anything but a word (a comment, a parenthesis) is read whole.
bool SingleStatementNotLoad(std::string_view text) {
  if (text.find(';') != std::string_view::npos) return false;
  size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
    ++i;
  if (i == text.size() || !std::isalpha(static_cast<unsigned char>(text[i]))) return false;
  size_t end = i;
  while (end < text.size() && IsWordByte(static_cast<unsigned char>(text[end]))) ++end;
  return !SameTextIgnoreCase(text.substr(i, end - i), "LOAD");
}

}  // namespace

std::vector<std::string> LocalInfileNames(std::string_view statement_text) {
  if (SingleStatementNotLoad(statement_text) || !MentionsInfile(statement_text)) return {};
  const std::vector<Token> tokens = Tokenize(statement_text);
  std::vector<std::string> names;
  bool statement_start = true;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].Type == Token::Separator) {
      statement_start = true;
      continue;
    }
    if (!statement_start) continue;
    statement_start = false;
    // LOAD {DATA | XML} [LOW_PRIORITY | CONCURRENT] LOCAL INFILE 'name'
    size_t k = i;
    if (!IsWord(tokens, k++, "LOAD")) continue;
    if (!IsWord(tokens, k, "DATA") && !IsWord(tokens, k, "XML")) continue;
    ++k;
    if (IsWord(tokens, k, "LOW_PRIORITY") || IsWord(tokens, k, "CONCURRENT")) ++k;
    if (!IsWord(tokens, k++, "LOCAL") || !IsWord(tokens, k++, "INFILE")) continue;
    if (k >= tokens.size() || tokens[k].Type != Token::Literal) continue;
    names.push_back(tokens[k].Text);
    if (tokens[k].RawValue != tokens[k].Text) names.push_back(tokens[k].RawValue);
  }
  return names;
}

}  // namespace zel
