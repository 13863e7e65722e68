/*
 * Quotes identifiers, places an extra condition into an existing SELECT, and writes the INSERT,
 * UPDATE, DELETE and refresh statements for a row. ReadShape runs the MySQL lexer once to find the
 * top-level WHERE, the first clause keyword and a trailing semicolon. AddWhereCondition and
 * WhereConditionOf cut the text at those offsets. TUpdateSqlBuilder appends text and names and
 * records each value marker with its parameter, so the generators only choose the order of the
 * parts.
 */
#include "dataaccess/update_sql.h"

#include "datacore/sql_parser.h"
#include "platform/ascii_case.h"

namespace zel {
namespace {

constexpr std::string_view kCrLf = "\r\n";

bool IsPlainNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#' ||
         c == '$' || c == '@' || c == '_';
}

bool IsEnclosed(std::string_view name) {
  if (name.size() < 2) return false;
  const char first = name.front();
  return (first == '`' || first == '"' || first == '\'') && name.back() == first;
}

std::string QuotePart(std::string_view name, bool quote_names) {
  if (IsEnclosed(name)) return std::string(name);
  // An empty name, or one starting with a digit, is never plain and so is always quoted: "2x"
  // becomes `2x`.
  bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (unsigned char c : name) plain = plain && IsPlainNameChar(c);
  if (plain && !quote_names) return std::string(name);
  // Example: a`b becomes `a``b`.
  std::string out = "`";
  for (char c : name) {
    if (c == '`') out.push_back('`');  // a back quote inside can never end the quoting
    out.push_back(c);
  }
  return out + "`";
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// Where the lexer found the parts of a statement that a condition is added around.
struct TStatementShape {
  bool HasSelect = false;
  bool HasWhere = false;
  size_t WherePos = 0;   // start of the WHERE keyword
  bool Stopped = false;  // a clause keyword ended the reading
  size_t StopPos = 0;    // start of that keyword
  // A comment is the last lexeme before that keyword, or before the end of the text.
  bool CommentBeforeStop = false;
  bool FinalSemicolon = false;  // the text ends with ";" (no stopping keyword)
  size_t SemicolonPos = 0;
};

TStatementShape ReadShape(std::string_view sql) {
  TStatementShape shape;
  TMyParser parser{std::string(sql)};
  parser.OmitComment = false;
  // Without a SELECT lexeme the shape stays all false, and callers return the text unchanged.
  if (!parser.ToLexeme(TMyParser::kSelect)) return shape;
  shape.HasSelect = true;
  std::string lexeme;
  std::string previous;
  int previous_code = lcEnd;
  // Depth counts parentheses so that a WHERE or clause keyword inside a subquery or function call
  // is not taken for the statement's own.
  int depth = 0;
  for (;;) {
    const int code = parser.GetNext(lexeme);
    if (code == lcEnd) break;
    const size_t start = parser.PrevPos();
    if (lexeme == "(") {
      ++depth;
    } else if (lexeme == ")") {
      --depth;
    } else if (depth == 0 && code == TMyParser::kWhere) {
      // Only the first top-level WHERE counts; one that directly follows an "&" lexeme is not
      // taken as the keyword.
      if (!shape.HasWhere && previous != "&") {
        shape.HasWhere = true;
        shape.WherePos = start;
      }
    } else if (depth == 0 && TMyParser::IsClauseKeyword(code)) {
      shape.Stopped = true;
      shape.StopPos = start;
      shape.CommentBeforeStop = previous_code == lcComment;
      // Reading ends at the first top-level clause keyword; what lies after it is never examined.
      return shape;
    }
    // Reset by every lexeme, so it stays true only when ";" is the last lexeme read.
    shape.FinalSemicolon = depth == 0 && lexeme == ";";
    if (shape.FinalSemicolon) shape.SemicolonPos = start;
    previous = lexeme;
    previous_code = code;
  }
  shape.CommentBeforeStop = previous_code == lcComment;
  return shape;
}

}  // namespace

std::string QuoteSqlName(std::string_view name, bool quote_names) {
  if (IsEnclosed(name)) return std::string(name);
  const size_t dot = name.find('.');
  // A dot at either end does not split the name, and only the first dot splits it: "db.t" stays
  // db.t, "my db.t" becomes `my db`.t, and "a.b.c" becomes a.`b.c`.
  if (dot != std::string_view::npos && dot != 0 && dot != name.size() - 1)
    return QuotePart(name.substr(0, dot), quote_names) + "." +
           QuotePart(name.substr(dot + 1), quote_names);
  return QuotePart(name, quote_names);
}

std::string AddWhereCondition(std::string_view sql, std::string_view condition) {
  if (condition.empty()) return std::string(sql);
  const TStatementShape shape = ReadShape(sql);
  if (!shape.HasSelect) return std::string(sql);
  // What follows a comment starts on a new line. The break is CR LF: the server ends a "--" or
  // "#" comment only at a line feed, so after a lone carriage return the added text would still
  // be part of the comment and the condition silently ignored.
  std::string out(sql);
  if (shape.HasWhere) {
    // The closing part is inserted before the open parenthesis because StopPos lies after
    // WherePos, so WherePos stays valid. Example: "SELECT * FROM t WHERE a=1 ORDER BY b" with
    // "x=2" gives "SELECT * FROM t WHERE (a=1 ) AND x=2 ORDER BY b".
    std::string close = shape.CommentBeforeStop ? "\r\n) AND " : ") AND ";
    close.append(condition).append(" ");
    if (shape.Stopped) {
      out.insert(shape.StopPos, close);
    } else {
      out = std::string(TrimRight(out)) + close;
    }
    const size_t open =
        std::min(shape.WherePos + 6, out.size());  // after "WHERE" and one character
    out.insert(open, 1, '(');
    return out;
  }
  // Without a WHERE, the new clause starts on its own line: before the stopping keyword, before a
  // final ";", or else after the trimmed end.
  std::string where = "\r\nWHERE ";
  where.append(condition).append(" ");
  if (shape.Stopped) {
    out.insert(shape.StopPos, where);
  } else if (shape.FinalSemicolon) {
    out.insert(shape.SemicolonPos, where);
  } else {
    out = std::string(TrimRight(out)) + where;
  }
  return out;
}

std::string WhereConditionOf(std::string_view sql) {
  const TStatementShape shape = ReadShape(sql);
  if (!shape.HasWhere) return {};
  // Starts where AddWhereCondition opens its parenthesis; when no clause keyword stopped the
  // reading, the rest of the text is taken.
  const size_t begin = std::min(shape.WherePos + 6, sql.size());
  const size_t end = shape.Stopped ? shape.StopPos : sql.size();
  return begin < end ? std::string(sql.substr(begin, end - begin)) : std::string();
}

// ---------------------------------------------------------------------------------------------

TUpdateSqlBuilder& TUpdateSqlBuilder::Add(std::string_view text) {
  out_.Text += text;
  return *this;
}

TUpdateSqlBuilder& TUpdateSqlBuilder::Name(std::string_view name) {
  out_.Text += QuoteSqlName(name, quote_names_);
  return *this;
}

TUpdateSqlBuilder& TUpdateSqlBuilder::Marker(std::string_view field_name, bool old_value,
                                             std::string_view prefix) {
  TUpdateSqlParam param{std::string(prefix) + std::string(field_name), std::string(field_name),
                        old_value};
  if (named_markers_) {
    // Named markers record no offset, so Positions stays empty.
    out_.Text += ":" + param.Name;
    out_.Named = true;
  } else {
    // The offset is taken before "?" is appended, so it points at the marker itself; after "a = "
    // it is 4.
    out_.Positions.push_back(out_.Text.size());
    out_.Text += "?";
  }
  out_.Params.push_back(std::move(param));
  return *this;
}

TUpdateSqlBuilder& TUpdateSqlBuilder::KeyCondition(const std::vector<TUpdateSqlKey>& keys,
                                                   bool old_values, std::string_view prefix) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) Add(" AND ");
    Name(keys[i].Column);
    // A null key value cannot match "=" in SQL, so it gets IS NULL and no marker.
    if (keys[i].IsNull) {
      Add(" IS NULL");
    } else {
      Add(" = ");
      Marker(keys[i].FieldName, old_values, prefix);
    }
  }
  return *this;
}

TUpdateSqlText GenerateInsertSql(std::string_view table,
                                 const std::vector<TUpdateSqlColumn>& columns, bool quote_names) {
  // A row with no value set is still inserted ("() VALUES ()"): the server fills every column.
  TUpdateSqlBuilder b(quote_names);
  b.Add("INSERT INTO ").Name(table).Add(kCrLf).Add("  (");
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) b.Add(", ");
    b.Name(columns[i].Column);
  }
  b.Add(")").Add(kCrLf).Add("VALUES").Add(kCrLf).Add("  (");
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) b.Add(", ");
    b.Marker(columns[i].FieldName, false, "");
  }
  b.Add(")");
  return b.Take();
}

TUpdateSqlText GenerateUpdateSql(std::string_view table,
                                 const std::vector<TUpdateSqlColumn>& columns,
                                 const std::vector<TUpdateSqlKey>& keys, bool quote_names) {
  if (columns.empty()) return {};
  TUpdateSqlBuilder b(quote_names);
  b.Add("UPDATE ").Name(table).Add(kCrLf).Add("SET").Add(kCrLf).Add("  ");
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) b.Add(", ");
    b.Name(columns[i].Column).Add(" = ").Marker(columns[i].FieldName, false, "");
  }
  // Key markers use the old record and the "Old_" prefix, so they differ from the SET markers of
  // the same field: a key field id gives the parameters id and Old_id.
  b.Add(kCrLf).Add("WHERE").Add(kCrLf).Add("  ").KeyCondition(keys, true, "Old_");
  return b.Take();
}

TUpdateSqlText GenerateDeleteSql(std::string_view table, const std::vector<TUpdateSqlKey>& keys,
                                 bool quote_names) {
  TUpdateSqlBuilder b(quote_names);
  b.Add("DELETE FROM ").Name(table).Add(kCrLf).Add("WHERE").Add(kCrLf).Add("  ");
  b.KeyCondition(keys, true, "Old_");
  return b.Take();
}

TUpdateSqlText GenerateRefreshSql(std::string_view table, std::string_view alias,
                                  const std::vector<TRefreshItem>& items,
                                  const std::vector<TUpdateSqlKey>& keys, bool named_markers,
                                  bool quote_names) {
  TUpdateSqlBuilder b(quote_names, named_markers);
  b.Add("SELECT ");
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) b.Add(", ");
    // Each column is qualified by the alias when there is one, else by the table, and is named by
    // its result position, e.g. " AS _3".
    b.Name(alias.empty() ? table : alias).Add(".").Name(items[i].Column);
    b.Add(" AS _").Add(std::to_string(items[i].Position));
  }
  b.Add(" FROM ").Name(table);
  if (!alias.empty()) b.Add(" ").Name(alias);
  b.Add(kCrLf).Add("WHERE").Add(kCrLf).Add("  ").KeyCondition(keys, false, "");
  return b.Take();
}

TUpdateSqlText GenerateFullRefreshSql(std::string_view own_sql,
                                      const std::vector<TUpdateSqlKey>& keys, bool quote_names) {
  // Named markers are needed here: the condition is moved into another statement, so offsets
  // recorded against the condition alone would no longer point at its markers.
  TUpdateSqlBuilder b(quote_names, true);
  b.KeyCondition(keys, false, "");
  TUpdateSqlText condition = b.Take();
  // The returned record keeps the condition's parameters alongside the combined text.
  condition.Text = AddWhereCondition(own_sql, condition.Text);
  return condition;
}

std::string GenerateQuickRefreshSql(std::string_view own_sql, std::string_view timestamp_column,
                                    std::string_view timestamp_literal, bool quote_names) {
  // The literal is pasted as it is, with no marker.
  return AddWhereCondition(own_sql, QuoteSqlName(timestamp_column, quote_names) +
                                        " >= " + std::string(timestamp_literal));
}

namespace {
// Compares two names ignoring ASCII case and any enclosing quotes.
bool SameBareName(std::string_view a, std::string_view b) {
  // At most one pair of matching enclosing quotes is stripped from each name before comparing.
  auto bare = [](std::string_view s) { return IsEnclosed(s) ? s.substr(1, s.size() - 2) : s; };
  a = bare(a);
  b = bare(b);
  return SameTextIgnoreCase(a, b);
}
}  // namespace

std::string GenerateCheckDeletedSql(std::string_view own_sql, std::string_view table,
                                    const std::vector<TUpdateSqlColumn>& keys, bool quote_names) {
  std::string out = "SELECT ";
  std::string order;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string column = QuoteSqlName(keys[i].Column, quote_names);
    if (i > 0) {
      out += ", ";
      order += ", ";
    }
    out += column;
    // An alias is written only when the field name differs from the column beyond case and quotes:
    // column id with field ID gets none.
    if (!SameBareName(keys[i].FieldName, keys[i].Column))
      out += " AS " + QuoteSqlName(keys[i].FieldName, quote_names);
    order += column;
  }
  out += " FROM " + QuoteSqlName(table, quote_names);
  // The own statement's WHERE condition is reused so that the key list covers the same rows the
  // dataset selects.
  const std::string where = WhereConditionOf(own_sql);
  if (!where.empty()) out += " WHERE " + where;
  return out + " ORDER BY " + order;
}

}  // namespace zel
