/*
 * Maps a MySQL result column's description and the record set's field options to an internal data
 * type, length, scale and record storage size, and builds the field descriptor from them.
 * ChooseMySqlDataType picks a base type from the type code, flags and character set.
 * MapMySqlColumn then widens strings for Unicode, scales sizes, turns long strings into memos and
 * larger strings into external types, and derives storage per final type. DescribeMySqlColumn
 * copies that mapping with the names and flags into a TMySQLFieldDesc.
 */
#include "mysql/wire/column_types.h"

#include <algorithm>
#include <cctype>

#include "datacore/db_error.h"
#include "platform/ansi_text.h"
#include "platform/ascii_case.h"

namespace zel {

using namespace mysql_column;

namespace {

bool Has(const TMySqlColumnDesc& column, std::uint32_t flag) { return (column.Flags & flag) != 0; }

// The four blob codes 249 to 252 are contiguous, so a range test covers them.
bool IsBlobColumn(int type) { return type >= kTinyBlob && type <= kBlob; }

// Without CheckPrecision only the options decide; with it the digit count is the length less one
// for the decimal point (when there are decimals) and one more: Length 12 with 2 decimals gives 10
// digits, which fits BCD (at most 14 digits, 4 decimals).
int DecimalType(const TMySqlColumnDesc& column, const TMySqlFieldOptions& options) {
  if (!options.CheckPrecision)
    return options.EnableFMTBCD ? dtFMTBCD : options.EnableBCD ? dtBCD : dtFloat;
  const auto digits = static_cast<std::int64_t>(column.Length) - (column.Decimals > 0 ? 1 : 0) - 1;
  if (options.EnableBCD && digits <= 14 && column.Decimals <= 4) return dtBCD;
  return options.EnableFMTBCD ? dtFMTBCD : dtFloat;
}

}  // namespace

int ChooseMySqlDataType(const TMySqlColumnDesc& column, const TMySqlFieldOptions& options) {
  const int type = column.Type;
  // FieldsAsString turns every type except blobs and geometry into a string.
  if (options.FieldsAsString && !IsBlobColumn(type) && type != kGeometry) return dtString;
  const bool binary = Has(column, kBinaryFlag);
  switch (type) {
    case kDecimal:
    case kNewDecimal: return DecimalType(column, options);
    case kTiny:
      // A TINYINT of length 1 reads as boolean when enabled; otherwise unsigned widens to dtWord.
      if (column.Length == 1 && options.EnableBoolean) return dtBoolean;
      return Has(column, kUnsignedFlag) ? dtWord : dtInt8;
    case kShort: return Has(column, kUnsignedFlag) ? dtWord : dtSmallint;
    case kLong: return Has(column, kUnsignedFlag) ? dtUInt32 : dtInteger;
    case kInt24: return dtInteger;
    case kLongLong:
    // With OptimizedBigInt a BIGINT or BIT of Length 11 maps to dtInteger, one of Length 20 to
    // dtLargeint.
    case kBit: return column.Length < 12 && options.OptimizedBigInt ? dtInteger : dtLargeint;
    case kFloat:
    case kDouble: return dtFloat;
    case kNull: return dtString;
    case kTimestamp:
    case kDateTime: return dtDateTime;
    case kDate: return dtDate;
    case kTime: return dtTime;
    case kYear: return dtWord;
    case kVarChar:
    case kVarString:
      // Bytes only when the binary flag, the binary character set and a false BinaryAsString all
      // hold; anything else stays text.
      return binary && column.CharsetNr == kBinaryCharset && !options.BinaryAsString ? dtVarBytes
                                                                                     : dtString;
    case kEnum:
    case kSet: return dtString;
    case kTinyBlob:
    case kMediumBlob:
    case kLongBlob:
    case kBlob:
    // Blobs and geometry split on the binary flag alone: binary data or memo text.
    case kGeometry: return binary ? dtBlob : dtMemo;
    case kString:
      return binary && column.CharsetNr == kBinaryCharset && !options.BinaryAsString ? dtBytes
                                                                                     : dtString;
    default: throw EDbError(0, "Unknown MySQL datatype (" + std::to_string(type) + ")");
  }
}

TMySqlColumnMapping MapMySqlColumn(const TMySqlColumnDesc& column,
                                   const TMySqlFieldOptions& options,
                                   const TMySqlResultKind& result) {
  TMySqlColumnMapping m;
  int type = ChooseMySqlDataType(column, options);
  // Strings forced by FieldsAsString stay narrow even with UseUnicode.
  const bool forced_string = options.FieldsAsString && type == dtString;
  if (options.UseUnicode && !forced_string) {
    if (type == dtString)
      type = dtWideString;
    else if (type == dtMemo)
      type = dtWideMemo;
  }
  // The cap at 65535 keeps the 64-bit reported length within int.
  int size = static_cast<int>(std::min<std::uint64_t>(column.Length, 65535));
  // The reported byte length counts 3 bytes per UTF-8 character, so a length of 300 gives a size
  // of 100; SHOW results and binary data are not divided.
  if (options.UseUnicode && !result.ShowStatement && column.CharsetNr != kBinaryCharset &&
      (type == dtWideString || type == dtMemo || type == dtWideMemo))
    size /= 3;
  // A computed VARCHAR of the largest length is really a text (or binary) value.
  if (column.Type == kVarString && column.Length == 65535 && column.Table.empty())
    type = Has(column, kBinaryFlag) ? dtBlob : dtMemo;
  // Without LongStrings a string longer than 256 becomes a memo.
  if (!options.LongStrings && size > 256) {
    if (type == dtString)
      type = dtMemo;
    else if (type == dtWideString)
      type = dtWideMemo;
  }
  // Without FlatBuffers strings of size 32 or more, or size 0, move to external storage: a string
  // of size 40 becomes dtExtString.
  if (!options.FlatBuffers && (size >= 32 || size == 0)) {
    if (type == dtString)
      type = dtExtString;
    else if (type == dtBytes || type == dtVarBytes)
      type = dtExtVarBytes;
    else if (type == dtWideString)
      type = dtExtWideString;
  }
  m.DataType = type;
  // Only CHAR/BINARY columns (type 254) are fixed-length.
  m.Fixed = column.Type == kString;
  // Blob types report length 0; every other type keeps the capped size.
  m.Length = IsBlobType(type) ? 0 : size;
  switch (type) {
    case dtString:
    case dtBytes: m.StorageSize = size + 1; break;
    case dtInt8:
    case dtSmallint:
    case dtWord:
    case dtBoolean: m.StorageSize = 2; break;
    case dtInteger:
    case dtUInt32: m.StorageSize = 4; break;
    case dtLargeint: m.StorageSize = 8; break;
    case dtFloat:
    case dtBCD:
      m.StorageSize = 8;
      m.Scale = column.Decimals;
      break;
    case dtDate:
    case dtTime:
    case dtDateTime: m.StorageSize = 8; break;
    case dtBlob:
    case dtMemo:
    case dtWideMemo: m.StorageSize = kReferenceSize; break;
    case dtExtString:
    case dtExtWideString:
      m.StorageSize = kReferenceSize;
      if (m.Length == 0) m.Length = -1;
      break;
    case dtVarBytes: m.StorageSize = size + 2; break;
    case dtExtVarBytes: m.StorageSize = kReferenceSize; break;
    // Two bytes per character plus two: size 100 reserves 202 bytes.
    case dtWideString: m.StorageSize = 2 * size + 2; break;
    case dtFMTBCD:
      // FMTBCD reserves at least 34 bytes: size 20 gives 34, size 40 gives 41.
      m.StorageSize = size < 34 ? 34 : size + 1;
      m.Scale = column.Decimals;
      break;
    // Types not listed above take their storage from DefaultStorageSize.
    default: m.StorageSize = DefaultStorageSize(type, size); break;
  }
  return m;
}

std::unique_ptr<TMySQLFieldDesc> DescribeMySqlColumn(const TMySqlColumnDesc& column, int index,
                                                     const TMySqlFieldOptions& options,
                                                     const TMySqlResultKind& result) {
  const TMySqlColumnMapping m = MapMySqlColumn(column, options, result);
  // Names are converted from UTF-8 only when UseUnicode is set.
  auto text = [&](const std::string& s) { return options.UseUnicode ? Utf8ToAnsi(s) : s; };
  auto field = std::make_unique<TMySQLFieldDesc>();
  const std::string name = text(column.Name), org_name = text(column.OrgName);
  const std::string table = text(column.Table), org_table = text(column.OrgTable);
  field->Name = name;
  // When the physical table is known and differs (case-insensitively) from the table alias, the
  // result name is kept as the actual name; otherwise the physical column name is used.
  field->ActualName = !org_table.empty() && !SameTextIgnoreCase(org_table, table) ? name : org_name;
  // Field numbers are 1-based, one above the column index.
  field->FieldNo = index + 1;
  field->ActualFieldNo = index + 1;
  field->DataType = m.DataType;
  field->Length = m.Length;
  field->Scale = m.Scale;
  field->Size = m.StorageSize;
  field->Fixed = m.Fixed;
  field->TableName = table;
  field->MySqlType = column.Type;
  field->IsUnsigned = Has(column, kUnsignedFlag);
  field->IsAutoIncrement = Has(column, kAutoIncrementFlag);
  field->IsBinary = Has(column, kBinaryFlag);
  field->IsPrimaryKey = Has(column, kPriKeyFlag);
  // Any one of the primary, unique, multiple or part key flags marks the field as part of a key.
  field->IsKeyPart = Has(column, kPriKeyFlag | kUniqueKeyFlag | kMultipleKeyFlag | kPartKeyFlag);
  field->IsNullType = column.Type == kNull;
  // Auto-increment and TIMESTAMP columns are never required, even when NOT NULL.
  field->Required =
      !field->IsAutoIncrement && column.Type != kTimestamp && Has(column, kNotNullFlag);
  return field;
}

}  // namespace zel
