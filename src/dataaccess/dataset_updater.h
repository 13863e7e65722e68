// TMyDataSetUpdater: runs the statement the generator wrote for the current record of a MySQL
// dataset and checks its outcome. A generated change whose parameters no event handler sees is
// written straight from the record (the literals in place of the markers, byte for byte what the
// parameters would give); every other statement goes through the parameters, which
// `BeforeUpdateExecute` and `AfterUpdateExecute` see. Each kind of statement keeps its command and
// record set for the life of the dataset.
//
// Errors: with `StrictUpdate`, a count of touched rows other than 1 raises "Update failed. Found %d
// records" (refresh: "Refresh failed. Found %d records"); a parameter left without a type by
// `BeforeUpdateExecute` raises "Unknown type of parameter %s"; server errors come as EMyError
// naming the dataset. A failing statement leaves the dataset and its buffer unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/dataset_db.h"
#include "dataaccess/update_sql.h"
#include "datacore/db_params.h"

namespace zel {

class TMyDataSetService;
class TMySQLCommand;
class TMySQLRecordset;
struct TScannedSql;
struct TLiteralOptions;

// One statement type's command and record set, kept for the life of the dataset.
struct TUpdateObject;

class TMyDataSetUpdater {
 public:
  explicit TMyDataSetUpdater(TMyDataSetService& service);
  ~TMyDataSetUpdater();

  // Builds, fills and runs the statement of `type`; returns the rows touched or returned (-1 when
  // nothing was sent). For a refresh the returned values are copied into `target`.
  std::int64_t PerformSQL(TStatementType type, const std::uint8_t* record,
                          const std::uint8_t* old_record, std::uint8_t* target = nullptr);
  // Runs a row-returning statement text and gives its record set (open, every row read).
  TMySQLRecordset& OpenRows(TStatementType type, const std::string& text);
  // The parameters of the last statement run. A generated INSERT, UPDATE or DELETE of a dataset
  // without BeforeUpdateExecute and AfterUpdateExecute handlers is written straight from the
  // record: its parameters keep their names but no values.
  TDbParams& Params() { return params_; }
  // The server's insert id after the last INSERT that PerformSQL ran (0 after any other).
  std::uint64_t LastInsertId() const { return last_insert_id_; }
  // Drops the parameters and the fields they were filled from (the cursor's fields changed).
  void Forget();

 private:
  // The command of `type`, made the first time, on the dataset's session and settings.
  TUpdateObject& Object(TStatementType type);
  // The record set of `object` (of `type`) with the dataset's options: set only where rows are
  // read (a refresh, OpenRows), not for each change a closing posts.
  TMySQLRecordset& RowsOf(TUpdateObject& object, TStatementType type);
  // The pieces of PerformSQL: filling the parameters of a generated or a named statement, then
  // running it as a refresh (values copied into the target record) or as a change.
  void FillParam(TDbParam& param, const TField* field, const std::uint8_t* values);
  const TField* FieldOf(const TUpdateSqlParam& param) const;
  void BindNamedMarkers(const TUpdateSqlText& sql, const std::uint8_t* record,
                        const std::uint8_t* old_record, TScannedSql& scanned);
  // Keeps one parameter and the field that fills it per marker of a generated statement.
  void MapGeneratedMarkers(const TUpdateSqlText& sql);
  void BindGeneratedMarkers(const TUpdateSqlText& sql, const std::uint8_t* record,
                            const std::uint8_t* old_record);
  // True when the statement can be written straight from the record (WriteDirectly): a generated
  // change, no event handler that sees the parameters, every marker's field of a type the record
  // buffer writes as a literal.
  bool CanWriteDirectly(TStatementType type, const TUpdateSqlText& sql);
  // The final text of the statement, written in `text_`: the literals of the records' values in
  // place of the markers. Valid until the next one is written.
  std::string_view WriteDirectly(const TUpdateSqlText& sql, const std::uint8_t* record,
                                 const std::uint8_t* old_record, const TLiteralOptions& options);
  // PerformSQL for a statement that goes through the parameters (event handlers see them).
  std::int64_t PerformBound(TStatementType type, const TUpdateSqlText& sql,
                            const std::uint8_t* record, const std::uint8_t* old_record,
                            std::uint8_t* target);
  std::int64_t RefreshInto(TMySQLRecordset& result, std::uint8_t* target);
  // Runs the statement's command (`final_text`: a text written directly) and checks the count.
  std::int64_t ExecuteChange(TMySQLCommand& command, const std::string_view* final_text);
  // Runs `run(object)` (which sends the statement and gives the rows) as one dataset operation of
  // `type`, keeps an INSERT's insert id and the dataset's rows affected.
  template <typename Run>
  std::int64_t RunStatement(TStatementType type, Run run);
  TMyDataSetService& service_;
  std::vector<std::unique_ptr<TUpdateObject>> objects_;
  TDbParams params_;
  // For a generated statement's markers: the field that fills each parameter (nullptr: none).
  struct TParamField {
    std::string FieldName;
    bool Old = false;
    const TField* Field = nullptr;
  };
  std::vector<TParamField> param_fields_;
  std::uint64_t last_insert_id_ = 0;
  bool literal_fields_ = false;      // every field of param_fields_ is written directly
  std::uint64_t direct_serial_ = 0;  // Serial of the text last found writable directly
  // The text of `direct_serial_` cut at its markers, made once for the run of rows that write it:
  // each step is a piece of `direct_text_` (converted when the session takes UTF-8) and then the
  // literal of a field (none after the last piece). `direct_text_` keeps 16 spare bytes after its
  // end, so that every short piece is copied with one 16-byte move.
  struct TDirectStep {
    std::size_t From = 0;
    std::size_t Length = 0;
    const TField* Field = nullptr;
    bool Old = false;
  };
  void PlanDirectText(const TUpdateSqlText& sql, bool convert);
  std::vector<TDirectStep> direct_steps_;
  std::string direct_text_;
  std::uint64_t direct_planned_serial_ = 0;  // the Serial `direct_steps_` was made for
  bool direct_planned_utf8_ = false;
  // Holds the last text written directly at its start; kept at its full size, so that the next
  // statement is written without the string filling its room first. `direct_start_kept_`: it
  // begins with the first piece of `direct_steps_` (a statement of this plan was written whole).
  std::string text_;
  bool direct_start_kept_ = false;
};

}  // namespace zel
