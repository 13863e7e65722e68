// Table names that come from the settings file and are written into statement text.
//
// Two forms are accepted, and nothing else: a plain name (letters A-Z and a-z, digits, "_" and
// "$", optionally preceded by one database name of the same characters and a "."), or one whole
// back-quoted name ("`" ... "`", where every back quote inside is doubled, no NUL, CR or LF). The
// empty text also passes: statements then name no table and the server refuses them. Anything
// else raises zel::Exception (in Portuguese) naming the setting and the value, before any
// statement is built, so a setting can never end a statement early or add one.
#pragma once

#include <string>
#include <string_view>

namespace zel {

// Refuses `name` unless it is one of the forms above; the message names `setting` (for example
// "[LOJA] TABELAESTOQUE") and the value as it was read.
void CheckTableName(std::string_view name, std::string_view setting);

// The checked name as it goes between the back quotes of a statement that quotes the name itself:
// a plain name unchanged, a back-quoted name without its outer quotes (inner ones stay doubled).
std::string TableNameInsideQuotes(std::string_view name, std::string_view setting);

// The checked name with every part back-quoted: "db.t" gives "`db`.`t`", "t" gives "`t`", and a
// back-quoted name stays as it is. The empty name raises (there is nothing to quote).
std::string QuotedTableName(std::string_view name, std::string_view setting);

}  // namespace zel
