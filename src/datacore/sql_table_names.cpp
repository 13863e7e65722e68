/*
 * Checks table names taken from the settings file and converts them to the quoted forms that
 * statements need. Each public function checks the name first, so a name is never written into a
 * statement unchecked. Refusal messages show the value with control bytes replaced.
 */
#include "datacore/sql_table_names.h"

#include "platform/ansi_text.h"
#include "platform/exceptions.h"

namespace zel {
namespace {

// Only ASCII letters, digits, '_' and '$' are allowed.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

bool IsPlainPart(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part)
    if (!IsNameChar(c)) return false;
  return true;
}

// The name is split at its first dot only. A second dot fails because '.' is not a name character,
// and "db." fails because its second part is empty.
bool IsPlainName(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return IsPlainPart(name);
  return IsPlainPart(name.substr(0, dot)) && IsPlainPart(name.substr(dot + 1));
}

// "`...`" with every inner back quote doubled and no byte that ends a line or a C string.
bool IsBackQuotedName(std::string_view name) {
  // At least three bytes are required, which rejects "``". The name "`a``b`" passes, while "`a`b`"
  // fails at the lone inner quote.
  if (name.size() < 3 || name.front() != '`' || name.back() != '`') return false;
  const std::string_view inner = name.substr(1, name.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '\0' || c == '\r' || c == '\n') return false;
    if (c == '`') {
      if (i + 1 >= inner.size() || inner[i + 1] != '`') return false;
      ++i;
    }
  }
  return true;
}

// The value as it may appear in a message: control bytes shown as "?", so the message stays one
// line whatever the file held.
std::string Printable(std::string_view value) {
  std::string out;
  // The cast keeps bytes 128 and above intact; only bytes below 0x20 become "?".
  for (char c : value) out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  return out;
}

}  // namespace

void CheckTableName(std::string_view name, std::string_view setting) {
  // An empty name is accepted here; only `QuotedTableName` refuses it.
  if (name.empty() || IsPlainName(name) || IsBackQuotedName(name)) return;
  throw Exception(Ansi("Nome de tabela inválido em ") + std::string(setting) + " do Admin.ini: '" +
                  Printable(name) +
                  Ansi("'. Use letras, dígitos, '_' e '$' (opcionalmente 'banco.' antes do nome) "
                       "ou um só nome entre crases (`)"));
}

std::string TableNameInsideQuotes(std::string_view name, std::string_view setting) {
  CheckTableName(name, setting);
  // Only the outer quotes are cut, which the check guarantees exist.
  if (!name.empty() && name.front() == '`') return std::string(name.substr(1, name.size() - 2));
  return std::string(name);
}

std::string QuotedTableName(std::string_view name, std::string_view setting) {
  CheckTableName(name, setting);
  if (name.empty())
    throw Exception(Ansi("Nome de tabela não informado: informe-o em ") + std::string(setting) +
                    " do Admin.ini");
  if (name.front() == '`') return std::string(name);
  std::string quoted = "`";
  // Each '.' closes one part and opens the next: "db.t" becomes "`db`.`t`".
  for (char c : name) quoted += c == '.' ? std::string("`.`") : std::string(1, c);
  return quoted + "`";
}

}  // namespace zel
