// Sort columns of the record buffer and the parser of the `IndexFieldNames` text that sets them.
//
// Syntax: field items separated by ";" or "," (empty items skipped, blanks insignificant). An item
// is a field name — a plain identifier, a quoted string, or any text between "[" and "]" (blanks
// kept) — followed by at most one direction word (ASC, DESC) and at most one comparison word (CIS,
// CS, BIN), in either order, any case. Anything else (another word, a repeated word of one group,
// a number, a symbol, a reserved word of the filter syntax as an unbracketed name) raises
// "Invalid IndexFieldNames format!"; a name that matches no column raises "Field %s not found".
// An empty or blank text gives no sort columns (local sorting off).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class TFieldDesc;

enum TSortType { stCaseSensitive = 0, stCaseInsensitive = 1, stBinary = 2 };

struct TSortColumn {
  const TFieldDesc* FieldDesc = nullptr;
  bool DescendingOrder = false;
  TSortType SortType = stCaseSensitive;
};

using TSortColumns = std::vector<TSortColumn>;

// Finds a column by name (case-insensitive); nullptr when there is none.
using TFieldLookup = std::function<const TFieldDesc*(std::string_view name)>;

TSortColumns ParseIndexFieldNames(std::string_view text, const TFieldLookup& find_field,
                                  TSortType default_sort_type = stCaseSensitive);

}  // namespace zel
