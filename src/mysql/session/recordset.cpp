// The record set cursor: open, describe, fetch in blocks, close, additional session.
#include "mysql/session/recordset.h"

#include <algorithm>
#include <cctype>

#include "datacore/db_error.h"
#include "datacore/sql_parser.h"
#include "mysql/session/connection.h"
#include "mysql/wire/column_values.h"
#include "platform/ascii_case.h"
#include "platform/exceptions.h"

namespace zel {

// Copies the facade's field description into a column description field by field; the field's
// Scale becomes the column's Decimals.
TMySqlColumnDesc ColumnFromFieldInfo(const TMySqlFieldInfo& info) {
  TMySqlColumnDesc c;
  c.Name = info.Name;
  c.OrgName = info.OrgName;
  c.Table = info.Table;
  c.OrgTable = info.OrgTable;
  c.Type = info.Type;
  c.Flags = info.Flags;
  c.Length = info.Length;
  c.Decimals = info.Scale;
  c.CharsetNr = info.CharsetNr;
  return c;
}

namespace {

// The words of a statement (identifiers and keywords, upper-cased), outside strings and comments.
std::vector<std::string> StatementWords(std::string_view statement) {
  // The parser skips comments and only identifier and keyword lexemes are kept, so the list holds
  // words only, never numbers or punctuation.
  std::vector<std::string> words;
  TMyParser parser{std::string(statement)};
  parser.OmitComment = true;
  std::string lexeme;
  for (int code = parser.GetNext(lexeme); code != lcEnd; code = parser.GetNext(lexeme)) {
    if (code == lcIdent || parser.IsKeywordCode(code)) words.push_back(AsciiUpperCase(lexeme));
  }
  return words;
}

bool HasWord(const std::vector<std::string>& words, std::string_view word, size_t from = 0) {
  // A start position past the end is clamped to the size, so the search covers nothing and yields
  // false instead of reading outside the vector.
  return std::find(words.begin() + static_cast<std::ptrdiff_t>(std::min(from, words.size())),
                   words.end(), word) != words.end();
}

// True when `second` comes somewhere after `first`.
bool WordFollows(const std::vector<std::string>& words, std::string_view first,
                 std::string_view second) {
  // Only the first occurrence of `first` anchors the search: SELECT, X, FROM gives true, while
  // FROM, T alone gives false.
  auto at = std::find(words.begin(), words.end(), first);
  return at != words.end() && std::find(at + 1, words.end(), second) != words.end();
}

// Case-insensitive match on the table name; the first matching entry wins.
TMySqlTableInfo* FindTable(std::vector<TMySqlTableInfo>& tables, std::string_view name) {
  for (auto& t : tables)
    if (SameTextIgnoreCase(t.Name, name)) return &t;
  return nullptr;
}

// Entries without an alias never match, so an empty alias finds nothing.
TMySqlTableInfo* FindAlias(std::vector<TMySqlTableInfo>& tables, std::string_view alias) {
  for (auto& t : tables)
    if (!t.Alias.empty() && SameTextIgnoreCase(t.Alias, alias)) return &t;
  return nullptr;
}

// A table as written without its quotes and everything up to its last ".".
std::string BareTableName(std::string_view written) {
  // Backquotes and double quotes are dropped anywhere in the text before the split, e.g. `db`.`t`
  // becomes db.t and then t.
  std::string unquoted;
  for (char c : written)
    if (c != '`' && c != '"') unquoted.push_back(c);
  const size_t dot = unquoted.rfind('.');
  std::string name = dot == std::string::npos ? unquoted : unquoted.substr(dot + 1);
  // A text ending in a dot, such as db., leaves an empty name and throws.
  if (name.empty()) throw Exception("TableName cannot be empty");
  return name;
}

}  // namespace

// Two passes: first each table the result's columns report, entered with name and alias both set
// to that text; then, when FROM follows SELECT, the comma-separated list after FROM fixes real
// names and aliases. Example: SELECT a.x FROM db.t a reports table a for its column; the column
// pass makes {a, a}, the statement pass finds alias a, renames the entry t and records db.t as its
// full name.
std::vector<TMySqlTableInfo> BuildMySqlTableList(const std::vector<std::string>& column_tables,
                                                 std::string_view statement, int server_major) {
  std::vector<TMySqlTableInfo> tables;
  // Column pass.
  for (const std::string& table : column_tables) {
    // A column with no table name adds nothing.
    if (table.empty()) continue;
    TMySqlTableInfo* entry = FindTable(tables, table);
    // A column table already entered under its name or alias is not added twice; its alias is set
    // to the text again.
    if (entry == nullptr) entry = FindAlias(tables, table);
    if (entry == nullptr) {
      tables.push_back({table, {}, {}});
      entry = &tables.back();
    }
    entry->Alias = table;
  }
  // Statement pass.
  if (WordFollows(StatementWords(statement), "SELECT", "FROM")) {
    TMyParser parser{std::string(statement)};
    // Blanks are kept as lexemes because a blank is what separates a table's text from its alias.
    parser.OmitBlank = false;
    parser.OmitComment = true;
    parser.QuotedString = true;
    std::string lexeme;
    // Skips to the first non-blank FROM lexeme; when there is none, the loop below does not run.
    int code = parser.GetNext(lexeme);
    while (code != lcEnd && !(code != lcBlank && AsciiUpperCase(lexeme) == "FROM"))
      code = parser.GetNext(lexeme);
    bool more = code != lcEnd;
    while (more) {
      // Blanks and comments before each table are skipped.
      do code = parser.GetNext(lexeme);
      while (code == lcBlank || code == lcComment);
      std::string written;
      // The table text is every lexeme up to a blank, comma, semicolon or end, so db.t or `db`.`t`
      // is gathered whole.
      while (code != lcEnd && code != lcBlank && lexeme != "," && lexeme != ";") {
        written += lexeme;
        code = parser.GetNext(lexeme);
      }
      // An empty table text, as after a trailing comma, ends the list.
      if (written.empty()) break;
      std::string alias;
      if (code == lcBlank) {
        while (code == lcBlank || code == lcComment) code = parser.GetNext(lexeme);
        if (code != lcEnd && AsciiUpperCase(lexeme) == "AS") {
          do code = parser.GetNext(lexeme);
          while (code == lcBlank || code == lcComment);
        }
        // Only an identifier becomes the alias; anything else leaves the alias empty and, unless
        // it is a comma, ends the list after this table.
        if (code == lcIdent) {
          alias = lexeme;
          // Backquotes around the alias are stripped: `x` becomes x.
          if (alias.size() >= 2 && alias.front() == '`') alias = alias.substr(1, alias.size() - 2);
          code = parser.GetNext(lexeme);
        }
      }
      const std::string name = BareTableName(written);
      TMySqlTableInfo* entry = nullptr;
      // With an alias, the entry the column pass made under that alias takes the real table name;
      // an alias not seen among the columns adds a new entry.
      if (!alias.empty()) {
        entry = FindAlias(tables, alias);
        if (entry == nullptr) {
          tables.push_back({name, alias, {}});
          entry = &tables.back();
        }
        entry->Name = name;
      } else {
        // Without an alias, a table already known by name drops the alias the column pass gave it;
        // an unseen table is added only for server major versions above 4.
        entry = FindTable(tables, name);
        if (entry != nullptr) {
          entry->Alias.clear();
        } else if (server_major > 4) {
          tables.push_back({name, {}, {}});
          entry = &tables.back();
        }
      }
      // FullName keeps the text as written, with schema and quotes.
      if (entry != nullptr) entry->FullName = written;
      // Only a comma continues to the next table.
      more = code != lcEnd && lexeme == ",";
    }
  }
  // Tables not matched in the FROM list take their bare name as full name.
  for (auto& t : tables)
    if (t.FullName.empty()) t.FullName = t.Name;
  return tables;
}

// Rewrites a SELECT so it returns no rows while still describing its columns; nullopt when the
// text has no SELECT or a SET comes before it. The first number right after LIMIT becomes 0;
// otherwise LIMIT 0 goes before the first PROCEDURE, FOR or LOCK, else before the first semicolon,
// else at the end. Example: SELECT * FROM t FOR UPDATE becomes SELECT * FROM t LIMIT 0 FOR UPDATE.
std::optional<std::string> MySqlNoRowsText(std::string_view statement) {
  TMyParser parser{std::string(statement)};
  parser.OmitComment = true;
  std::string lexeme;
  bool select = false;
  size_t limit_number = std::string::npos, limit_number_end = 0, clause = std::string::npos,
         semicolon = std::string::npos;
  std::string previous;
  for (int code = parser.GetNext(lexeme); code != lcEnd; code = parser.GetNext(lexeme)) {
    const std::string word = AsciiUpperCase(lexeme);
    if (!select) {
      // A SET word before any SELECT gives up on the rewrite.
      if (word == "SET") return std::nullopt;
      if (word == "SELECT") select = true;
    } else if (code == lcNumber && previous == "LIMIT" && limit_number == std::string::npos) {
      // PrevPos and CurrPos bound the number just read, so in LIMIT 10 only the 10 is replaced, in
      // place.
      limit_number = parser.PrevPos();
      limit_number_end = parser.CurrPos();
    } else if (clause == std::string::npos &&
               (word == "PROCEDURE" || word == "FOR" || word == "LOCK")) {
      clause = parser.PrevPos();
    } else if (code != lcString && lexeme == ";" && semicolon == std::string::npos) {
      semicolon = parser.PrevPos();
    }
    previous = word;
  }
  if (!select) return std::nullopt;
  std::string text(statement);
  if (limit_number != std::string::npos)
    return text.replace(limit_number, limit_number_end - limit_number, "0");
  if (clause != std::string::npos) return text.insert(clause, "LIMIT 0 ");
  if (semicolon != std::string::npos) return text.insert(semicolon, " LIMIT 0 ");
  return text + " LIMIT 0";
}

// Keeps a pointer to the command, which must outlive the record set because the destructor's
// CloseCursor still uses it.
TMySQLRecordset::TMySQLRecordset(TMySQLCommand& command) : command_(&command) {}

TMySQLRecordset::~TMySQLRecordset() {
  try {
    CloseCursor();
  } catch (...) {
    // Nothing more can be done for a session that fails while it is closed.
  }
}

// FetchRows is clamped to at least 1, so 0 or -5 becomes 1; the command timeout and open-next
// codes are forwarded to the command; an unknown code returns false.
bool TMySQLRecordset::SetProp(int code, const TVariant& value) {
  switch (code) {
    case prFetchRows: FetchRows = std::max<int>(1, static_cast<int>(value.AsInt64())); return true;
    case prFetchAll: FetchAll = value.AsBoolean(); return true;
    case prLongStrings: FieldOptions.LongStrings = value.AsBoolean(); return true;
    case prFlatBuffers: FieldOptions.FlatBuffers = value.AsBoolean(); return true;
    case prFieldsAsString: FieldOptions.FieldsAsString = value.AsBoolean(); return true;
    case prNullForZeroDate: FieldOptions.NullForZeroDate = value.AsBoolean(); return true;
    case prEnableBoolean: FieldOptions.EnableBoolean = value.AsBoolean(); return true;
    case prCreateConnection: CreateConnection = value.AsBoolean(); return true;
    case prBinaryAsString: FieldOptions.BinaryAsString = value.AsBoolean(); return true;
    case prCommandTimeout:
    case prOpenNext: return command_->SetProp(code, value);
    case prUniDirectional: UniDirectional = value.AsBoolean(); return true;
    case prReadOnly: ReadOnly = value.AsBoolean(); return true;
    default: return false;
  }
}

// Rebuilds the field list from the current result. FieldOptions is copied into options_ together
// with the connection's Unicode, BCD, big-int and EOL settings, so rows are read with the options
// in force when this runs even if FieldOptions changes later; a setting the connection does not
// report keeps the FieldOptions value.
void TMySQLRecordset::Describe() {
  TMySQLConnection& connection = command_->Connection();
  TMySQLAPI& api = connection.API();
  PMYSQL_RES result = command_->Result();
  options_ = FieldOptions;
  TVariant v;
  options_.UseUnicode = connection.UseUnicode();
  if (connection.GetProp(prEnableBCD, v)) options_.EnableBCD = v.AsBoolean();
  if (connection.GetProp(prEnableFMTBCD, v)) options_.EnableFMTBCD = v.AsBoolean();
  if (connection.GetProp(prOptimizedBigInt, v)) options_.OptimizedBigInt = v.AsBoolean();
  if (connection.GetProp(prConvertEOL, v)) options_.ConvertEol = v.AsBoolean();
  // Local sorting compares texts as the connection says unless IndexFieldNames says otherwise.
  if (connection.GetProp(prDefaultSortType, v))
    DefaultSortType = static_cast<TSortType>(v.AsInt64());

  const std::string& sql = command_->SQL();
  const std::vector<std::string> words = StatementWords(sql);
  // A statement counts as SELECT only when its first word is SELECT; only a non-SELECT with SHOW
  // followed by COLUMNS, or with a DESC word, is a column listing, so ORDER BY x DESC in a SELECT
  // is not.
  const bool is_select = !words.empty() && words.front() == "SELECT";
  TMySqlResultKind kind;
  kind.ShowStatement = HasWord(words, "SHOW");
  const bool columns_listing =
      !is_select && (WordFollows(words, "SHOW", "COLUMNS") || HasWord(words, "DESC"));

  // Prepared state, columns and row plan are dropped first, since all of them describe the
  // previous result.
  Unprepare();
  columns_.clear();
  plan_.clear();
  has_timestamp_column_ = false;
  std::vector<std::string> column_tables;
  const unsigned count = api.mysql_num_fields(result);
  for (unsigned i = 0; i < count; ++i) {
    TMySqlColumnDesc column = ColumnFromFieldInfo(api.FieldInfo(result, i, options_.UseUnicode));
    // Newer servers describe this column as a text blob; it is read as a string of 256.
    const bool type_column = columns_listing && column.Name == "Type";
    // For the listing's Type column a type in the TinyBlob to Blob range becomes a var string;
    // every type there takes length 256.
    if (type_column) {
      column.Length = 256;
      if (column.Type >= mysql_column::kTinyBlob && column.Type <= mysql_column::kBlob)
        column.Type = mysql_column::kVarString;
    }
    std::unique_ptr<TMySQLFieldDesc> field =
        DescribeMySqlColumn(column, static_cast<int>(i), options_, kind);
    // Unless LongStrings is set, that column is then described as a memo, wide under Unicode, with
    // no fixed length or size.
    if (type_column && !options_.LongStrings) {
      field->DataType = options_.UseUnicode ? dtWideMemo : dtMemo;
      field->Length = 0;
      field->Size = 0;
    }
    // One table name per column, in column order, feeds the table list built below.
    column_tables.push_back(field->TableName);
    if (field->MySqlType == mysql_column::kTimestamp) has_timestamp_column_ = true;
    // The raw pointer is taken before the field moves into the record set; it stays valid because
    // only ownership of the object moves.
    columns_.push_back(field.get());
    AddField(std::move(field));
  }
  tables_ = BuildMySqlTableList(column_tables, sql, connection.ServerMajor());
  // One empty slot per column receives the client library's row values.
  values_.assign(count, std::nullopt);
}

// Moves the command onto a fresh session so rows can stream while the own session stays usable.
// The own session is first pinged under the command timeout, raising on failure; the new one
// copies its settings, reports errors only through the error hook, and starts a transaction when
// the own one is in one (status bit 1). The own session is kept as put_aside_ for KILL and for the
// release.
void TMySQLRecordset::UseAdditionalConnection() {
  TMySQLConnection& own = command_->Connection();
  own.API().SetTimeout(own.Handle(), command_->CommandTimeout);
  own.Check(own.API().mysql_ping(own.Handle()), command_->Component);
  auto extra = std::make_unique<TMySQLConnection>();
  extra->Assign(own);
  extra->IsAdditional = true;
  extra->ErrorHook = own.ErrorHook;
  extra->Connect();
  // The rows stream inside a transaction of their own when the put-aside session is in one.
  constexpr unsigned kServerStatusInTransaction = 0x0001;
  if ((own.ServerStatus() & kServerStatusInTransaction) != 0)
    extra->InternalTransaction().StartTransaction();
  put_aside_ = &own;
  additional_ = std::move(extra);
  command_->SetConnection(*additional_);
}

// Puts the command back on the put-aside session and closes the additional one, which is destroyed
// on return. A cut-off session is marked invalid and gets no commit; otherwise an open transaction
// is committed first.
void TMySQLRecordset::ReleaseAdditionalConnection(bool cut_off) {
  // Without an additional session there is nothing to do, so repeated calls do nothing.
  if (!additional_) return;
  command_->SetConnection(*put_aside_);
  put_aside_ = nullptr;
  std::unique_ptr<TMySQLConnection> extra = std::move(additional_);
  if (cut_off) extra->SetValid(false);
  constexpr unsigned kServerStatusInTransaction = 0x0001;
  if (!cut_off && (extra->ServerStatus() & kServerStatusInTransaction) != 0)
    extra->InternalTransaction().Commit();  // on failure the session is closed by its destructor
  try {
    extra->Disconnect();
  } catch (const Exception&) {
    // A session cut off with KILL may fail to say goodbye.
  }
}

bool TMySQLRecordset::SessionReadsAll() const {
  // A session that closes after every operation (DisconnectedMode) cannot serve rows later.
  TVariant disconnected;
  // True only when the connection reports the property and it is on.
  return command_->Connection().GetProp(prDisconnectedMode, disconnected) &&
         disconnected.AsBoolean();
}

// Re-executes the command after closing any earlier cursor and records. Rows are read all at once
// for FetchAll or a disconnected-mode session; only when they stream and CreateConnection is set
// does the statement move to an additional session. A failing execute closes the result and
// releases that session before the error goes on.
void TMySQLRecordset::Open() {
  CloseCursor();
  TMemRecords::Close();
  all_read_ = false;
  const bool read_all = FetchAll || SessionReadsAll();
  if (!read_all && CreateConnection && !additional_) UseAdditionalConnection();
  try {
    command_->Execute(true);
  } catch (...) {
    command_->CloseResult();
    ReleaseAdditionalConnection(false);
    throw;
  }
  ReadResult(read_all);
}

// For a command the caller already executed: no additional session is taken and the result is read
// as it stands.
void TMySQLRecordset::OpenExecuted() {
  TMemRecords::Close();
  all_read_ = false;
  ReadResult(FetchAll || SessionReadsAll());
}

void TMySQLRecordset::ReadResult(bool read_all) {
  // A null result means the statement produced no result set: the result is closed, any additional
  // session released, and an error raised.
  if (command_->Result() == nullptr) {
    command_->CloseResult();
    ReleaseAdditionalConnection(false);
    throw EDbError(0, "Query must return exactly result set - use Execute");
  }
  // Fields, record layout and row plan are fixed before any row arrives; a failure there closes
  // the cursor and any additional session.
  try {
    Describe();
    TMemRecords::Open();
    PlanMySqlColumns(columns_, plan_);  // the layout of the records is fixed now
  } catch (...) {
    CloseCursor();
    throw;
  }
  // FetchAll or disconnected mode reads blocks until none is left; otherwise one block of
  // FetchRows rows is read now and the rest on demand.
  command_->SetCursorState(csFetching);
  if (read_all) {
    while (FetchBlock()) {
    }
  } else {
    FetchBlock();
  }
  // A locally sorted record set holds every row, in order.
  if (!SortColumns().empty()) {
    FetchRemainingRows();
    Sort();
  }
}

// Fills in the field list without fetching rows: the text is swapped for its LIMIT 0 form,
// executed, described and the result closed. Restore puts the original text back on every exit,
// throws included; original is a copy, so the swap cannot change it.
void TMySQLRecordset::DescribeOnly() {
  const std::string original = command_->SQL();
  std::optional<std::string> no_rows = MySqlNoRowsText(original);
  if (no_rows) command_->SetSQL(*no_rows);
  struct Restore {
    TMySQLCommand& c;
    const std::string& text;
    ~Restore() { c.SetSQL(text); }
  } restore{*command_, original};
  command_->Execute(true);
  if (command_->Result() == nullptr) {
    command_->CloseResult();
    throw EDbError(0, "Query must return exactly result set - use Execute");
  }
  Describe();
  command_->CloseResult();
}

// A null row means either the end or a failure; a nonzero errno raises the session's error, and
// only a clean end marks all rows read.
void TMySQLRecordset::EndOfRows() {
  TMySQLConnection& connection = command_->Connection();
  if (connection.API().mysql_errno(connection.Handle()) != 0)
    connection.RaiseError(command_->Component);
  all_read_ = true;
}

// A row packet of the direct mode goes straight into the record; the client library's rows come
// through RowValues.
struct TMySQLRecordset::RowReader {
  TMySQLRecordset& set;
  TMySQLAPI& api;
  PMYSQL_RES result;
  ByteSpan packet;

  // A null row ends the rows through EndOfRows, which may raise; an empty packet means the client
  // library delivered the row, whose values are copied into values_ for Store.
  bool Next() {
    PMYSQL_ROW raw = api.FetchRowPacket(result, packet);
    if (raw == nullptr) {
      set.EndOfRows();
      return false;
    }
    if (packet.empty()) api.RowValues(result, raw, set.values_);
    return true;
  }

  // Client-library rows are stored column by column from values_; direct packets are decoded with
  // the column plan.
  void Store(std::uint8_t* record) {
    // A column of the NULL type is stored as NULL.
    if (packet.empty()) return StoreMySqlRow(set, record, set.columns_, set.values_, set.options_);
    try {
      StoreMySqlTextRow(set, record, set.plan_, packet, set.options_);
    } catch (...) {
      // A malformed packet fails the session as its fetch would have, whatever the walk met
      // first.
      if (!api.CheckRowPacket(result)) set.EndOfRows();
      throw;
    }
  }
};

// Reads the next block of at most FetchRows rows through RowReader; an inactive record set raises,
// and with no open result or all rows read it returns false without reading.
bool TMySQLRecordset::FetchBlock() {
  if (!Active()) throw EDbError(0, "Query must return exactly result set - use Execute");
  if (command_->Result() == nullptr || all_read_) return false;
  bool got = false;
  // Forward only: the rows already passed are let go before the next block comes in; the current
  // row stays, the cursor steps from it to the new rows.
  if (UniDirectional && !FetchAll && Current() != nullptr && Current() == LastItem())
    DropRowsBefore(Current());
  // The last row before the block marks where the new rows begin, so only those are checked for
  // timestamps below.
  TItemHeader* last_before = LastItem();
  try {
    // A plan that no longer matches the columns is rebuilt before rows are decoded.
    if (plan_.size() != columns_.size()) PlanMySqlColumns(columns_, plan_);
    RowReader rows{*this, command_->Connection().API(), command_->Result(), {}};
    got = FetchMySqlBlock(*this, FetchRows, rows);
  } catch (...) {
    // Any failure closes the cursor, which also releases an additional session.
    CloseCursor();
    // A statement interrupted by Break may report the interruption while its rows are read.
    if (command_->WasBroken()) throw EAbort();
    throw;
  }
  // Only a result with a TIMESTAMP column has timestamps to note.
  for (TItemHeader* item = last_before != nullptr ? last_before->Next : FirstItem();
       has_timestamp_column_ && item != nullptr; item = item->Next)
    for (TMySqlTableInfo& table : tables_) NoteTimestamp(table, item->Record());
  // Once the last row is in, end of data is set and the result and any additional session are
  // released at once.
  if (all_read_) {
    SetEndOfData(true);
    CloseCursor();
  }
  return got;
}

// Releases the result and any additional session. When rows still stream on an additional session
// for a text without ';', up to FetchRows more rows are read; if the end is still not reached, the
// put-aside session sends KILL for the additional session's thread, the remaining rows are
// drained, the result is freed, and that session is then released as cut off.
void TMySQLRecordset::CloseCursor() {
  bool cut_off = false;
  if (command_->Result() != nullptr && !all_read_ && additional_ &&
      command_->SQL().find(';') == std::string::npos) {
    // Stream case: a little more may finish the rows; otherwise the rest is cut off.
    TMySQLAPI& api = additional_->API();
    for (int i = 0; i < FetchRows && !all_read_; ++i)
      if (api.mysql_fetch_row(command_->Result()) == nullptr) all_read_ = true;
    if (!all_read_) {
      const unsigned long thread_id = api.mysql_thread_id(additional_->Handle());
      try {
        put_aside_->ExecuteInternal("KILL " + std::to_string(thread_id), command_->Component);
      } catch (const Exception&) {
        // The session may have finished meanwhile.
      }
      cut_off = true;
      while (api.mysql_fetch_row(command_->Result()) != nullptr) {
      }
      api.mysql_free_result(command_->Result());
    }
  }
  if (cut_off) {
    // The result was freed above; the killed session is not asked for more.
    command_->SetCursorState(csInactive);
    command_->ForgetResult();
  } else {
    command_->CloseResult();
  }
  // Runs in every case; without an additional session it does nothing.
  ReleaseAdditionalConnection(cut_off);
}

// Raises the table's MaxTimestamp to the day number in the row's first TIMESTAMP column of that
// table, matched by alias or name; a value that is not a date leaves it as is.
void TMySQLRecordset::NoteTimestamp(TMySqlTableInfo& table, const std::uint8_t* record) const {
  if (!has_timestamp_column_) return;  // every posted row of most tables comes by here
  for (const TMySQLFieldDesc* column : columns_) {
    if (column->MySqlType != mysql_column::kTimestamp) continue;
    if (!SameTextIgnoreCase(column->TableName, table.Alias) &&
        !SameTextIgnoreCase(column->TableName, table.Name))
      continue;
    const TVariant value = GetValue(record, *column);
    if (const TDateValue* date = value.If<TDateValue>();
        date != nullptr && date->Days > table.MaxTimestamp)
      table.MaxTimestamp = date->Days;
    return;  // the table's first TIMESTAMP column only
  }
}

// Besides closing cursor and records, each table's noted timestamp goes back to 0.
void TMySQLRecordset::Close() {
  CloseCursor();
  TMemRecords::Close();
  all_read_ = false;
  for (TMySqlTableInfo& table : tables_) table.MaxTimestamp = 0;
}

// Makes the record set stand alone: all remaining rows are read and the cursor closed; end of data
// is set even when that fails.
void TMySQLRecordset::Detach() {
  if (!Active()) return;
  try {
    FetchRemainingRows();
    CloseCursor();
  } catch (const Exception&) {
    // A session that no longer answers: the rows read so far stay, the result is dropped.
    command_->ForgetResult();
  }
  SetEndOfData(true);
}

void TMySQLRecordset::FetchRemainingRows() {
  // Stops at the end of rows or at a block that brought nothing.
  while (MoreRows() && FetchBlock()) {
  }
}

bool TMySQLRecordset::Next() {
  // A block is fetched before moving when the cursor sits on the last loaded row, or when nothing
  // is current and no row is loaded yet. Example: FetchRows 100 and the cursor on row 100 of 100
  // loaded: rows 101 to 200 come in and the move goes to 101.
  if (MoreRows() && (Current() == nullptr ? FirstItem() == nullptr : Current() == LastItem()))
    FetchBlock();
  return TMemRecords::Next();
}

void TMySQLRecordset::Last() {
  FetchRemainingRows();
  TMemRecords::Last();
}

bool TMySQLRecordset::SetRecNo(int rec_no) {
  // Blocks are fetched until the row exists: with FetchRows 100 and 100 rows loaded, SetRecNo(250)
  // fetches two blocks, reaching 300.
  while (RecordCount() < rec_no && MoreRows() && FetchBlock()) {
  }
  return TMemRecords::SetRecNo(rec_no);
}

void TMySQLRecordset::SetIndexFieldNames(std::string_view text) {
  // An index orders every row, so all rows are read first.
  FetchRemainingRows();
  TMemRecords::SetIndexFieldNames(text);
}

}  // namespace zel
