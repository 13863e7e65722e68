// Conversion of MySQL text-protocol values into the binary values the record buffer stores, and the
// filling of buffer records from rows of such values.
//
// Values are taken in place from the row (no intermediate strings except for the decimal kinds).
// Integers are not validated; a bad float raises "'%s' is not a valid floating point value" (a bad
// exponent "'%s' is not a valid integer value"); a time without ":" in its first five characters
// raises "Wrong time format. Field %s, value %s"; bad UTF-8 raises "incomplete multibyte char",
// "malformed trail byte or out of range char" or "malformed trail byte". Every value is cut to the
// room its field has in the record.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datacore/mem_records.h"
#include "mysql/wire/column_types.h"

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
// buffer's descriptors in column order.
void StoreMySqlRow(TMemRecords& records, std::uint8_t* record,
                   std::span<const TMySQLFieldDesc* const> fields, TMySqlRowValues row,
                   const TMySqlFieldOptions& options);

// Hands out the next row of the open result (the span stays valid until the next call); false at
// the end of the rows.
using TMySqlRowSource = std::function<bool(TMySqlRowValues& row)>;

// Reads up to `fetch_rows` rows into fetch blocks of the buffer and appends them; returns whether
// at least one row was read. A block holds as many records as fit in `kFetchBlockBytes` (at least
// one), so wide records never cost `fetch_rows` records at once. A conversion error releases the
// blocks of this call (and the blob objects they hold) before it propagates; the rows of earlier
// calls stay.
inline constexpr std::size_t kFetchBlockBytes = 1 << 20;
bool FetchMySqlBlock(TMemRecords& records, std::span<const TMySQLFieldDesc* const> fields,
                     int fetch_rows, const TMySqlRowSource& next_row,
                     const TMySqlFieldOptions& options);

// Converts one non-null value into the field of a record.
void StoreMySqlValue(TMemRecords& records, std::uint8_t* record, const TMySQLFieldDesc& field,
                     std::string_view value, const TMySqlFieldOptions& options);

}  // namespace zel
