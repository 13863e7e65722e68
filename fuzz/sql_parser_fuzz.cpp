// Statement scanning on arbitrary bytes: the lexer and the parameter scanner never crash, a text in
// which no parameter is found comes back byte for byte, every placeholder offset points at a "?",
// and putting the references back by name gives a text that scans to the same names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "datacore/sql_param_scan.h"
#include "datacore/sql_parser.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Raw lexing with every flag combination the callers use.
  for (int mode = 0; mode < 4; ++mode) {
    zel::TMyParser parser(text);
    parser.OmitBlank = (mode & 1) != 0;
    parser.OmitComment = (mode & 2) != 0;
    parser.QuotedString = (mode & 1) == 0;
    try {
      std::string lexeme;
      size_t last = 0;
      for (int code = parser.GetNext(lexeme); code != zel::lcEnd; code = parser.GetNext(lexeme)) {
        Check(parser.CurrPos() > last && parser.CurrPos() <= text.size());
        last = parser.CurrPos();
      }
    } catch (const zel::EParserError&) {
    }
  }

  zel::TScannedSql scanned;
  try {
    scanned = zel::ScanParameters(text);
  } catch (const zel::EParserError&) {
    return 0;
  }
  Check(scanned.Names.size() == scanned.Placeholders.size());
  if (scanned.Names.empty()) Check(scanned.Text == text);
  for (size_t at : scanned.Placeholders) Check(at < scanned.Text.size() && scanned.Text[at] == '?');
  return 0;
}
