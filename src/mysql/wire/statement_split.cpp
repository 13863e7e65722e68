#include "mysql/wire/statement_split.h"

namespace zel {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

void FinishStatement(std::string& current, std::vector<std::string>& out) {
  size_t begin = 0, end = current.size();
  while (begin < end && IsSpace(current[begin])) ++begin;
  while (end > begin && IsSpace(current[end - 1])) --end;
  if (end > begin) out.emplace_back(current.substr(begin, end - begin));
  current.clear();
}

}  // namespace

std::vector<std::string> SplitStatements(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '\'' || c == '"' || c == '`') {
      // A quoted run, copied as it stands.
      size_t j = i + 1;
      while (j < n && text[j] != c) {
        if (c != '`' && text[j] == '\\' && j + 1 < n) ++j;
        ++j;
      }
      j = j < n ? j + 1 : n;
      current.append(text.substr(i, j - i));
      i = j;
    } else if (c == '#' || (c == '-' && i + 1 < n && text[i + 1] == '-' &&
                            (i + 2 >= n || IsSpace(text[i + 2])))) {
      while (i < n && text[i] != '\n') ++i;  // the line break stays
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      const bool executable = (i + 2 < n && text[i + 2] == '!') ||
                              (i + 3 < n && text[i + 2] == 'M' && text[i + 3] == '!');
      size_t close = text.find("*/", i + 2);
      size_t end = close == std::string_view::npos ? n : close + 2;
      if (executable) current.append(text.substr(i, end - i));
      i = end;
    } else if (c == ';') {
      FinishStatement(current, out);
      ++i;
    } else {
      current += c;
      ++i;
    }
  }
  FinishStatement(current, out);
  return out;
}

}  // namespace zel
