#include "datacore/sql_param_scan.h"

#include "datacore/sql_parser.h"

namespace zel {

TScannedSql ScanParameters(std::string_view sql) {
  TMyParser parser{std::string(sql)};
  parser.OmitBlank = false;
  parser.OmitComment = true;
  parser.QuotedString = true;
  parser.DecSeparator = '.';
  const int colon = parser.SymbolCode(":");

  TScannedSql result;
  size_t copied = 0;  // everything before this offset is already in result.Text
  while (parser.ToLexeme(colon)) {
    const size_t colon_pos = parser.PrevPos();
    std::string lexeme;
    int code = parser.GetNext(lexeme);
    std::string prefix;
    if (code == lcSymbol && lexeme == "@") {
      prefix = "@";
      code = parser.GetNext(lexeme);
    }
    const bool is_name = code == lcIdent || code == lcNumber || parser.IsKeywordCode(code);
    if (!is_name) continue;  // not a parameter: its text stays where it is

    std::string name = lexeme;
    if (name.size() >= 2 && name.front() == '`') {
      name = name.substr(1, name.back() == '`' ? name.size() - 2 : name.size() - 1);
    }
    // Keywords already come back upper-cased from the lexer.
    result.Text.append(sql.substr(copied, colon_pos - copied));
    result.Placeholders.push_back(result.Text.size());
    result.Text.push_back('?');
    result.Names.push_back(prefix + name);
    copied = parser.CurrPos();
  }
  result.Text.append(sql.substr(copied));
  return result;
}

}  // namespace zel
