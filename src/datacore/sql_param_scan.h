// Finding the named parameters (":name") of a statement text with the MySQL lexer.
//
// Each parameter reference becomes "?" in the scanned text and its name is appended to the ordered
// name list (one entry per occurrence); `Placeholders` records where each "?" stands, so that a "?"
// inside a string of the original text is never mistaken for one. A colon inside a string, a quoted
// identifier or a comment is never a parameter; neither is "::", ":=" nor a colon followed by a
// blank. A text without parameters comes back byte for byte. Raises EParserError for a byte the
// lexer does not know.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

struct TScannedSql {
  std::string Text;                  // the statement with "?" for each parameter
  std::vector<std::string> Names;    // parameter names in order of occurrence
  std::vector<size_t> Placeholders;  // offset of each "?" in Text, same order as Names
};

TScannedSql ScanParameters(std::string_view sql);

}  // namespace zel
