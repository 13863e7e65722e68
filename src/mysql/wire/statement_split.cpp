/*
 * Walks the text once, copying characters into the current statement and cutting it at each ";"
 * outside quotes and comments, while counting line breaks so each statement carries the line of
 * its first non-blank character. append records that line and keeps the bytes; skip only counts
 * the line breaks of a dropped comment. FinishStatement trims, stores and resets the shared buffer
 * and line, and runs once more after the loop for a last statement without ";".
 */
#include "mysql/wire/statement_split.h"

#include <algorithm>

namespace zel {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

void FinishStatement(std::string& current, size_t& line, std::vector<SplitStatement>& out) {
  size_t begin = 0, end = current.size();
  while (begin < end && IsSpace(current[begin])) ++begin;
  while (end > begin && IsSpace(current[end - 1])) --end;
  if (end > begin) out.push_back({current.substr(begin, end - begin), line});
  current.clear();
  // Resetting to 0 lets the next non-blank piece set the following statement's line.
  line = 0;
}

}  // namespace

std::vector<SplitStatement> SplitStatementsWithLines(std::string_view text) {
  std::vector<SplitStatement> out;
  std::string current;
  size_t current_line = 0;  // the line of the statement's first character; 0 before it
  size_t line = 1;          // the line at position i
  const auto append = [&](std::string_view piece) {
    // White space alone does not fix the line: for "\n\nSELECT 1" the line becomes 3.
    if (current_line == 0 &&
        std::any_of(piece.begin(), piece.end(), [](char c) { return !IsSpace(c); }))
      current_line = line;
    current.append(piece);
    line += static_cast<size_t>(std::count(piece.begin(), piece.end(), '\n'));
  };
  const auto skip = [&](std::string_view piece) {
    line += static_cast<size_t>(std::count(piece.begin(), piece.end(), '\n'));
  };
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '\'' || c == '"' || c == '`') {
      // A quoted run, copied as it stands.
      size_t j = i + 1;
      while (j < n && text[j] != c) {
        // A backslash inside ' or " quotes skips the next character, so 'it\'s' stays one run; an
        // unclosed quote runs to the end of the text.
        if (c != '`' && text[j] == '\\' && j + 1 < n) ++j;
        ++j;
      }
      j = j < n ? j + 1 : n;
      append(text.substr(i, j - i));
      i = j;
    } else if (c == '#' || (c == '-' && i + 1 < n && text[i + 1] == '-' &&
                            (i + 2 >= n || IsSpace(text[i + 2])))) {
      while (i < n && text[i] != '\n') ++i;  // the line break stays
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      // The whole executable comment is appended, so a ";" inside it never ends the statement; an
      // unclosed comment reaches the end of the text.
      const bool executable = (i + 2 < n && text[i + 2] == '!') ||
                              (i + 3 < n && text[i + 2] == 'M' && text[i + 3] == '!');
      size_t close = text.find("*/", i + 2);
      size_t end = close == std::string_view::npos ? n : close + 2;
      if (executable)
        append(text.substr(i, end - i));
      else
        skip(text.substr(i, end - i));
      i = end;
    } else if (c == ';') {
      FinishStatement(current, current_line, out);
      ++i;
    } else {
      append(text.substr(i, 1));
      ++i;
    }
  }
  FinishStatement(current, current_line, out);
  return out;
}

std::vector<std::string> SplitStatements(std::string_view text) {
  std::vector<std::string> out;
  for (SplitStatement& statement : SplitStatementsWithLines(text))
    out.push_back(std::move(statement.Text));
  return out;
}

}  // namespace zel
