// Parameters of a server-side prepared statement: the MySQL type each internal data type is sent
// as, and the binary encoding of a value (integers and doubles little-endian; date as length 4 +
// year, month, day; time as length 12 + sign, days, h, m, s, microseconds; date-time as length 11 +
// year, month, day, h, m, s, microseconds; everything else as a length-encoded string).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datacore/data_types.h"
#include "mysql/wire/wire.h"

namespace zel {

struct TMySqlParam {
  TDataType DataType = dtUnknown;
  bool IsNull = false;
  int64_t Integer = 0;  // integer and boolean kinds
  double Float = 0;     // floating point kinds
  std::string Bytes;    // strings, memos, blobs (Unicode kinds already UTF-8), decimals as text
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  uint32_t Microsecond = 0;
};

// The MySQL type code a parameter of `type` is sent as.
int MySqlTypeOfParam(TDataType type);

// Appends the binary value of a non-null parameter.
void PutBinaryParam(ByteVector& out, const TMySqlParam& param);

// The whole parameter block of an execute command after the iteration count: null bitmap,
// new-types byte, types (when `send_types`), values.
void PutParamBlock(ByteVector& out, const std::vector<TMySqlParam>& params, bool send_types);

}  // namespace zel
