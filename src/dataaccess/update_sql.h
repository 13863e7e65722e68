// The texts of the generated update statements, as pure functions over names and flags.
//
// Every statement is built anew for each row: lines are separated by CR LF, names follow the
// identifier rule (`QuoteSqlName`), and every value position is a "?" marker whose parameter (the
// field's name, "Old_" + name for values of the old record) and byte offset are recorded in the
// same order, so the command puts each literal exactly there and nowhere else. A refresh of a
// dataset with parameters of its own writes ":" + name instead (found later by the ordinary scan).
//
// `AddWhereCondition` adds a condition to a statement with the MySQL lexer; it raises EParserError
// for a byte the lexer does not know. Nothing here touches a server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// The identifier rule: a name of A-Z, a-z, digits, '#', '$', '@', '_' not starting with a digit
// stays as it is (unless `quote_names`); any other name is enclosed in back quotes, with a back
// quote inside doubled; a name already enclosed in back quotes, double quotes or apostrophes stays;
// a dotted name is quoted part by part around its first dot.
std::string QuoteSqlName(std::string_view name, bool quote_names = false);

// The statement with `condition` added as a WHERE condition (see update_sql.cpp for the exact
// placement); unchanged for an empty condition or a text without SELECT.
std::string AddWhereCondition(std::string_view sql, std::string_view condition);
// The text of the statement's WHERE condition (from the character after "WHERE " to the next
// clause keyword or the end), or empty when it has none.
std::string WhereConditionOf(std::string_view sql);

// One value marker of a generated statement.
struct TUpdateSqlParam {
  std::string Name;       // parameter name: field name, or "Old_" + field name
  std::string FieldName;  // the field whose value fills it
  bool Old = false;       // the value comes from the old record
};

struct TUpdateSqlText {
  std::string Text;                     // empty: nothing to send
  std::vector<TUpdateSqlParam> Params;  // in text order
  std::vector<size_t> Positions;        // offset of each "?" in Text (none with named markers)
  bool Named = false;  // ":name" markers, found by the ordinary parameter scan when the text runs
  // Set by a generator that keeps the text and hands it out again unchanged (a run of appends):
  // the same number means the same text; 0 is no such promise.
  std::uint64_t Serial = 0;
};

// A column written in VALUES or SET.
struct TUpdateSqlColumn {
  std::string Column;     // the column's name in its table (quoted by the generator)
  std::string FieldName;  // the dataset field that holds its value
};

// One key field of a WHERE condition.
struct TUpdateSqlKey {
  std::string Column;
  std::string FieldName;
  bool IsNull = false;  // the (old) value is null: "IS NULL"
};

// Writes the parts of one statement while recording its markers.
class TUpdateSqlBuilder {
 public:
  explicit TUpdateSqlBuilder(bool quote_names = false, bool named_markers = false)
      : quote_names_(quote_names), named_markers_(named_markers) {}

  TUpdateSqlBuilder& Add(std::string_view text);
  TUpdateSqlBuilder& Name(std::string_view name);
  // A value marker filled from field `field_name` (the parameter is `prefix` + field name).
  TUpdateSqlBuilder& Marker(std::string_view field_name, bool old_value, std::string_view prefix);
  // The key condition: "col IS NULL" or "col = ?" joined by " AND ". `prefix` names the parameter.
  TUpdateSqlBuilder& KeyCondition(const std::vector<TUpdateSqlKey>& keys, bool old_values,
                                  std::string_view prefix);

  TUpdateSqlText Take() { return std::move(out_); }
  const std::string& Text() const { return out_.Text; }

 private:
  TUpdateSqlText out_;
  bool quote_names_;
  bool named_markers_;
};

// INSERT INTO t / (cols) / VALUES / (?, ...).  Without columns "INSERT INTO t / () / VALUES / ()":
// the row is still inserted, the server filling every column.
TUpdateSqlText GenerateInsertSql(std::string_view table,
                                 const std::vector<TUpdateSqlColumn>& columns,
                                 bool quote_names = false);
// UPDATE t / SET / col = ?, ... / WHERE / key condition.  Empty text when `columns` is empty.
TUpdateSqlText GenerateUpdateSql(std::string_view table,
                                 const std::vector<TUpdateSqlColumn>& columns,
                                 const std::vector<TUpdateSqlKey>& keys, bool quote_names = false);
// DELETE FROM t / WHERE / key condition.
TUpdateSqlText GenerateDeleteSql(std::string_view table, const std::vector<TUpdateSqlKey>& keys,
                                 bool quote_names = false);

// One item of the refresh SELECT: the column and its position in the dataset's result (from 0).
struct TRefreshItem {
  std::string Column;
  int Position = 0;
};

// SELECT a.col AS _n, ... FROM t [alias] / WHERE / key condition (current values, parameters named
// after the fields). With `named_markers` the markers are ":" + field name.
TUpdateSqlText GenerateRefreshSql(std::string_view table, std::string_view alias,
                                  const std::vector<TRefreshItem>& items,
                                  const std::vector<TUpdateSqlKey>& keys, bool named_markers,
                                  bool quote_names = false);
// The dataset's own statement with the key condition (named markers) added as a WHERE condition.
TUpdateSqlText GenerateFullRefreshSql(std::string_view own_sql,
                                      const std::vector<TUpdateSqlKey>& keys,
                                      bool quote_names = false);
// The dataset's own statement with "col >= literal" added as a WHERE condition.
std::string GenerateQuickRefreshSql(std::string_view own_sql, std::string_view timestamp_column,
                                    std::string_view timestamp_literal, bool quote_names = false);
// SELECT key columns [AS field] FROM t [WHERE own condition] ORDER BY key columns.
std::string GenerateCheckDeletedSql(std::string_view own_sql, std::string_view table,
                                    const std::vector<TUpdateSqlColumn>& keys,
                                    bool quote_names = false);

}  // namespace zel
