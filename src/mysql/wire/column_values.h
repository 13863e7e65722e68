// Conversion of MySQL text-protocol values into the binary values the record buffer stores, and the
// filling of buffer records from rows of such values, or straight from text row packets (every
// length checked against the packet).
//
// Values are taken in place from the row (no intermediate strings except for the decimal kinds).
// Integers are not validated; a bad float raises "'%s' is not a valid floating point value" (a bad
// exponent "'%s' is not a valid integer value"); a time without ":" in its first five characters
// raises "Wrong time format. Field %s, value %s"; bad UTF-8 raises "incomplete multibyte char",
// "malformed trail byte or out of range char" or "malformed trail byte". Every value is cut to the
// room its field has in the record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datacore/mem_records.h"
#include "mysql/wire/column_types.h"
#include "mysql/wire/wire.h"

namespace zel {

// Optional "-", then decimal digits accumulated in 32 bits (wrapping); stops at the first other
// character.
std::int32_t ParseMySqlInt32(std::string_view text);
// The same in 64 bits: the minimum BIGINT converts exactly.
std::int64_t ParseMySqlInt64(std::string_view text);
// The value bytes of a BIT column: a big-endian binary number (the last 8 bytes count).
std::uint64_t ParseMySqlBits(std::string_view bytes);
// Sign, digits with at most one ".", optional exponent; the nearest double.
double ParseMySqlFloat(std::string_view text);

// A DATE, DATETIME or TIMESTAMP text as a day count; nullopt when it is not a valid date (such as
// the zero date). `length` is the column length (it selects the TIMESTAMP layout).
std::optional<double> ParseMySqlDateTime(int mysql_type, int length, std::string_view text);
// A TIME text (hours may exceed 24 and be negative) as a signed fraction of days.
double ParseMySqlTime(std::string_view text, std::string_view field_name);

// Strict UTF-8 to UTF-16.
std::u16string DecodeUtf8(std::string_view utf8);

// One row as the record set receives it: per column the value bytes, or nullopt for NULL.
using TMySqlRowValues = std::span<const std::optional<std::string_view>>;

// Converts one row into a record of the buffer and stores the row's null flags. `fields` are the
// buffer's descriptors in column order; a row shorter than them reads NULL for the rest.
void StoreMySqlRow(TMemRecords& records, std::uint8_t* record,
                   std::span<const TMySQLFieldDesc* const> fields, TMySqlRowValues row,
                   const TMySqlFieldOptions& options);

// How one column's values are stored, worked out from its descriptor once for the rows of a
// result (the descriptor must not change while the plan is in use, as the record layout does not).
struct TMySqlColumnPlan {
  const TMySQLFieldDesc* Field;
  std::uint8_t Kind;
  bool NullHoldsObject;  // a NULL still gets an empty blob object or heap slot
};
// The plan of every field, in column order (`plan` is refilled).
void PlanMySqlColumns(std::span<const TMySQLFieldDesc* const> fields,
                      std::vector<TMySqlColumnPlan>& plan);

// StoreMySqlRow straight from a text row packet (mysql/wire/text_row.h), value by value as its
// lengths are read: the record gets exactly what StoreMySqlRow gives it for the packet's values. A
// packet without a value for every column, or with a length past its end, raises 2027 "Malformed
// packet"; a length byte of 255 raises EMySqlArgumentError (as ParseTextRow does). The columns
// before the fault are stored by then: the caller drops the record.
void StoreMySqlTextRow(TMemRecords& records, std::uint8_t* record,
                       std::span<const TMySqlColumnPlan> columns, ByteSpan packet,
                       const TMySqlFieldOptions& options);

// Reads up to `fetch_rows` rows into fetch blocks of the buffer and appends them; returns whether
// at least one row was read. A block holds as many records as fit in `kFetchBlockBytes` (at least
// one), so wide records never cost `fetch_rows` records at once. A conversion error releases the
// blocks of this call (and the blob objects they hold) before it propagates; the rows of earlier
// calls stay.
//
// `source.Next()` reads the next row (false at the end of the rows); `source.Store(record)` then
// converts it into the record (StoreMySqlRow or StoreMySqlTextRow).
inline constexpr std::size_t kFetchBlockBytes = 1 << 20;
template <typename RowSource>
bool FetchMySqlBlock(TMemRecords& records, int fetch_rows, RowSource& source);

// FetchMySqlBlock over a callable `bool next_row(TMySqlRowValues& row)` that hands out the next
// row (the span valid until the next call), false at the end of the rows.
template <typename NextRow>
bool FetchMySqlBlock(TMemRecords& records, std::span<const TMySQLFieldDesc* const> fields,
                     int fetch_rows, NextRow&& next_row, const TMySqlFieldOptions& options) {
  struct Source {
    NextRow& next_row;
    std::span<const TMySQLFieldDesc* const> fields;
    const TMySqlFieldOptions& options;
    TMemRecords& records;
    TMySqlRowValues row;
    bool Next() { return next_row(row); }
    void Store(std::uint8_t* record) { StoreMySqlRow(records, record, fields, row, options); }
  } source{next_row, fields, options, records, {}};
  return FetchMySqlBlock(records, fetch_rows, source);
}

// Converts one non-null value into the field of a record.
void StoreMySqlValue(TMemRecords& records, std::uint8_t* record, const TMySQLFieldDesc& field,
                     std::string_view value, const TMySqlFieldOptions& options);

// The number of records of one fetch block for `fetch_rows` rows of `record_size` bytes.
int MySqlFetchBlockRows(int record_size, int fetch_rows);

template <typename RowSource>
bool FetchMySqlBlock(TMemRecords& records, int fetch_rows, RowSource& source) {
  const int rows_per_block = MySqlFetchBlockRows(records.RecordSize(), fetch_rows);
  // Every block of this call is kept aside until all its rows are stored: a failure releases them
  // all.
  std::vector<std::pair<TBlockHeader*, int>> blocks;
  int total = 0;
  try {
    bool more = true;
    while (more && total < fetch_rows) {
      blocks.emplace_back(records.AllocFetchBlock(std::min(rows_per_block, fetch_rows - total)), 0);
      auto& [block, filled] = blocks.back();
      while (filled < rows_per_block && total < fetch_rows) {
        if (!source.Next()) {
          more = false;
          break;
        }
        // Counted before the conversion, so a failing row's blob objects are released too.
        ++filled;
        ++total;
        source.Store(records.FetchItem(block, filled - 1)->Record());
      }
    }
  } catch (...) {
    for (auto& [block, filled] : blocks) records.DiscardFetchBlock(block, filled);
    throw;
  }
  for (auto& [block, filled] : blocks) records.AppendFetchBlock(block, filled);
  return total > 0;
}

}  // namespace zel
