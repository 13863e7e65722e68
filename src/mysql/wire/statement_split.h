// Splits a text of several SQL statements at ";" the way the command-line client does before it
// sends them one by one: quotes ('...', "...", `...`, with backslash escapes inside ' and ") and
// comments are respected; comments ("-- " and "#" to the end of the line, "/* ... */") are removed,
// except the executable "/*! ... */" and "/*M! ... */" forms, which stay part of the statement;
// each statement is trimmed of surrounding white space, and empty statements are dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

std::vector<std::string> SplitStatements(std::string_view text);

// The same statements with the line (1-based) on which each one's first character stands, as the
// command-line client names it in "ERROR ... at line N".
struct SplitStatement {
  std::string Text;
  size_t Line = 0;
};
std::vector<SplitStatement> SplitStatementsWithLines(std::string_view text);

}  // namespace zel
