// TMySQLRecordset: a cursor over a statement that returns rows, filling its own record buffer.
//
// Open executes the command with a result requested, describes the result's columns (data types,
// sizes and layout from wire/column_types.h), builds the table list of the result and fetches
// rows in blocks of `FetchRows` (all of them with `FetchAll`). Rows are converted straight from the
// facade's row into the record (wire/column_values.h). At the end of the rows the result is freed.
//
// With `FetchAll` off and `CreateConnection` on, the rows stream over an additional session with
// the same settings, so the command's own session stays free meanwhile; Close gives it back
// (cutting off a long remainder with KILL over the put-aside session). Close never leaves unread
// rows on a session: they are read and dropped before the session is used again. A session in
// DisconnectedMode (property 31) has every row read at Open; the session's DefaultSortType
// (property 48) is the buffer's default comparison for local sorting.
//
// Errors: a statement without a result set raises EDbError "Query must return exactly result set -
// use Execute"; an empty table name in the statement raises "TableName cannot be empty"; facade
// failures raise EMyError through the connection; conversion errors as in wire/column_values.h
// (the partly filled block is released and the cursor closed first).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "datacore/mem_records.h"
#include "datacore/variant.h"
#include "mysql/session/command.h"
#include "mysql/wire/column_types.h"
#include "mysql/wire/column_values.h"
#include "mysql/wire/fields.h"

namespace zel {

// What the column mapping needs from the wire's column definition.
TMySqlColumnDesc ColumnFromFieldInfo(const TMySqlFieldInfo& info);

// One table of a result: its name, the alias the statement gives it, and the name as written
// (schema prefix included).
struct TMySqlTableInfo {
  std::string Name;
  std::string Alias;
  std::string FullName;
  // The largest value of the table's first TIMESTAMP column among the rows read since the record
  // set opened (day count; 0 when none). Quick refresh reads it, and raises it for merged rows.
  double MaxTimestamp = 0;
};

// Builds the table list of a result: `column_tables` are the columns' table (alias) names in column
// order, `statement` the statement text. `server_major` is the server's major version.
std::vector<TMySqlTableInfo> BuildMySqlTableList(const std::vector<std::string>& column_tables,
                                                 std::string_view statement, int server_major);

// The statement text changed so that the server returns no rows, or nullopt when the text is not
// a SELECT (or a SET comes before the SELECT).
std::optional<std::string> MySqlNoRowsText(std::string_view statement);

// Property codes of a record set.
enum TMyRecordsetProp : int {
  prUniDirectional = 20,
  prFetchRows = 21,
  prFetchAll = 22,
  prLongStrings = 25,
  prFlatBuffers = 27,
  prReadOnly = 44,
  prFieldsAsString = 1005,
  prNullForZeroDate = 1006,
  prEnableBoolean = 1014,
  prCreateConnection = 1015,
  prBinaryAsString = 1034,
};

// The command must outlive its record set.
class TMySQLRecordset : public TMemRecords {
 public:
  explicit TMySQLRecordset(TMySQLCommand& command);
  ~TMySQLRecordset() override;

  TMySQLCommand& Command() const { return *command_; }

  bool FetchAll = true;
  int FetchRows = 25;
  bool CreateConnection = true;
  // Forward only (with FetchAll off): reading a further block lets go of the rows before the
  // current one, so a long result never sits in memory whole.
  bool UniDirectional = false;
  // The dataset refuses changes (kept for the record set's owner; the buffer itself still takes
  // the rows a refresh merges).
  bool ReadOnly = false;
  // Field options of the record set; the connection's own (Unicode, numeric type, big integers,
  // precision check) are taken from it at Open.
  TMySqlFieldOptions FieldOptions;

  bool SetProp(int code, const TVariant& value);

  // Executes the command and reads the first block (every row with FetchAll, or when
  // IndexFieldNames sorts the rows locally).
  void Open() override;
  // Opens on the result of the command that already ran with a result requested (a statement whose
  // rows only the server's reply announced): describes it and reads rows as Open does.
  void OpenExecuted();
  // Reads the next block; false when no row was left.
  bool FetchBlock();
  // Closes the cursor (unread rows are dropped, an additional session given back) and empties the
  // buffer; the descriptors stay.
  void Close() override;

  // Cursor moves that need rows not fetched yet fetch them first: Next past the last fetched row
  // reads the next block, Last and sorting read every remaining row, SetRecNo reads up to the row.
  bool Next() override;
  void Last() override;
  bool SetRecNo(int rec_no) override;
  void SetIndexFieldNames(std::string_view text) override;
  // Lets go of the session and keeps the rows: those still on the server are read first (as far as
  // the session still answers), then the cursor is closed; the buffer stays open.
  void Detach();
  // Describes the columns of the statement without reading rows (the statement runs with no rows).
  void DescribeOnly();

  bool CursorOpen() const { return command_->Result() != nullptr; }
  const std::vector<TMySqlTableInfo>& Tables() const { return tables_; }
  std::vector<TMySqlTableInfo>& Tables() { return tables_; }
  // Raises the table's largest TIMESTAMP value with the value in `record`, when the table has such
  // a column.
  void NoteTimestamp(TMySqlTableInfo& table, const std::uint8_t* record) const;
  // The options in effect for the open result.
  const TMySqlFieldOptions& EffectiveOptions() const { return options_; }
  // The descriptors in column order.
  const std::vector<const TMySQLFieldDesc*>& Columns() const { return columns_; }

 private:
  void Describe();
  bool SessionReadsAll() const;
  void ReadResult(bool read_all);
  void CloseCursor();
  void UseAdditionalConnection();
  void ReleaseAdditionalConnection(bool cut_off);
  // Reads the rows of the open result into fetch blocks (FetchMySqlBlock's row source).
  struct RowReader;
  // At the end of the rows: raises the session's error if the rows stopped on one.
  void EndOfRows();
  bool MoreRows() const { return Active() && !all_read_ && command_->Result() != nullptr; }
  void FetchRemainingRows();

  TMySQLCommand* command_;
  TMySqlFieldOptions options_;
  std::vector<const TMySQLFieldDesc*> columns_;
  std::vector<TMySqlColumnPlan> plan_;  // of columns_, made when the records are laid out
  bool has_timestamp_column_ = false;   // some column of the result is a TIMESTAMP
  std::vector<TMySqlTableInfo> tables_;
  std::vector<std::optional<std::string_view>> values_;
  bool all_read_ = false;
  TMySQLConnection* put_aside_ = nullptr;
  std::unique_ptr<TMySQLConnection> additional_;
};

}  // namespace zel
