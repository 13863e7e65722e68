// The choice of the internal data type, size and record storage for a MySQL result column, as a
// pure function of the column's description and the record set's field options, and the field
// descriptor (TMySQLFieldDesc) that carries the result into the record buffer.
//
// `TMySqlColumnDesc` holds what the server says about a column (both protocol modes deliver the
// same facts); the record set fills it from the column definitions it receives.
// Column type codes and flags are those of the MySQL protocol; an unknown type code raises
// "Unknown MySQL datatype (" + code + ")".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "datacore/field_desc.h"

namespace zel {

// Column type codes of the protocol used by the mapping.
namespace mysql_column {
inline constexpr int kDecimal = 0, kTiny = 1, kShort = 2, kLong = 3, kFloat = 4, kDouble = 5,
                     kNull = 6, kTimestamp = 7, kLongLong = 8, kInt24 = 9, kDate = 10, kTime = 11,
                     kDateTime = 12, kYear = 13, kVarChar = 15, kBit = 16, kNewDecimal = 246,
                     kEnum = 247, kSet = 248, kTinyBlob = 249, kMediumBlob = 250, kLongBlob = 251,
                     kBlob = 252, kVarString = 253, kString = 254, kGeometry = 255;
// Column flags.
inline constexpr std::uint32_t kNotNullFlag = 1, kPriKeyFlag = 2, kUniqueKeyFlag = 4,
                               kMultipleKeyFlag = 8, kUnsignedFlag = 32, kBinaryFlag = 128,
                               kAutoIncrementFlag = 512, kPartKeyFlag = 0x4000;
// The character set number of binary data.
inline constexpr int kBinaryCharset = 63;
}  // namespace mysql_column

struct TMySqlColumnDesc {
  std::string Name;      // column name in the result (alias)
  std::string OrgName;   // physical column name
  std::string Table;     // table name in the statement (alias)
  std::string OrgTable;  // physical table
  int Type = 0;
  std::uint32_t Flags = 0;
  std::uint64_t Length = 0;  // display length in bytes, as the server reports it
  int Decimals = 0;
  int CharsetNr = 0;
};

// Field options of the record set and its connection (defaults as the datasets set them).
struct TMySqlFieldOptions {
  bool FieldsAsString = false;
  bool EnableBoolean = true;
  bool BinaryAsString = true;
  bool LongStrings = true;
  bool FlatBuffers = false;
  bool NullForZeroDate = true;
  bool UseUnicode = false;
  bool OptimizedBigInt = false;
  bool EnableBCD = false;     // the connection's numeric type: BCD
  bool EnableFMTBCD = false;  // the connection's numeric type: FMTBCD
  bool CheckPrecision = false;
  // Memo text (not binary blobs): every line feed that does not follow a carriage return is read
  // as CR LF (the session's convert end-of-line setting, off by default).
  bool ConvertEol = false;
};

// What the statement tells about its result that the mapping needs.
struct TMySqlResultKind {
  bool ShowStatement = false;  // the result of a SHOW statement (no UTF-8 length division)
};

// The outcome of the mapping for one column.
struct TMySqlColumnMapping {
  int DataType = dtUnknown;
  int Length = 0;  // descriptor size (0 for blobs; -1 for an external string of size 0)
  int Scale = 0;
  bool Fixed = false;   // fixed-length CHAR/BINARY column
  int StorageSize = 0;  // bytes the record reserves
};

// The data type a column gets before sizes are applied (the choice table alone).
int ChooseMySqlDataType(const TMySqlColumnDesc& column, const TMySqlFieldOptions& options);
TMySqlColumnMapping MapMySqlColumn(const TMySqlColumnDesc& column,
                                   const TMySqlFieldOptions& options,
                                   const TMySqlResultKind& result = {});

// The record-buffer field descriptor of a MySQL result column.
class TMySQLFieldDesc : public TFieldDesc {
 public:
  int MySqlType = 0;
  bool IsUnsigned = false;       // flag 32
  bool IsAutoIncrement = false;  // flag 512
  bool IsBinary = false;         // flag 128
  bool IsKeyPart = false;        // flags 2, 4, 8 or 0x4000
  bool IsPrimaryKey = false;     // flag 2
  bool IsNullType = false;       // type 6: always null
  std::string TableName;         // the column's table (alias), for the record set's table list
};

// A descriptor for column `index` (0-based) of a result: name, actual name, type, size, layout
// and flags. With UseUnicode the names arrive as UTF-8 and are converted to system text.
std::unique_ptr<TMySQLFieldDesc> DescribeMySqlColumn(const TMySqlColumnDesc& column, int index,
                                                     const TMySqlFieldOptions& options,
                                                     const TMySqlResultKind& result = {});

}  // namespace zel
