/*
 * Encodes prepared-statement parameters for the binary protocol. PutParamBlock writes the null
 * bitmap, the new-types flag, the type codes and then the values; both the type codes and the
 * choice of value encoding come from MySqlTypeOfParam, so a parameter's declared code and its
 * bytes agree.
 */
#include "mysql/wire/stmt_params.h"

#include <cstring>

#include "mysql/wire/fields.h"

namespace zel {

int MySqlTypeOfParam(TDataType type) {
  switch (type) {
    case dtInt8:
    case dtBoolean: return MYSQL_TYPE_TINY;
    case dtSmallint:
    case dtWord: return MYSQL_TYPE_SHORT;
    case dtInteger:
    case dtUInt32: return MYSQL_TYPE_LONG;
    case dtLargeint: return MYSQL_TYPE_LONGLONG;
    case dtFloat:
    case dtCurrency: return MYSQL_TYPE_DOUBLE;
    case dtDate: return MYSQL_TYPE_DATE;
    case dtTime: return MYSQL_TYPE_TIME;
    case dtDateTime: return MYSQL_TYPE_DATETIME;
    // Every kind not listed, including strings, blobs and decimals held as text, goes as a string.
    default: return MYSQL_TYPE_VAR_STRING;
  }
}

void PutBinaryParam(ByteVector& out, const TMySqlParam& p) {
  switch (MySqlTypeOfParam(p.DataType)) {
    // The casts keep the low bytes: an Integer of -1 sent as SHORT becomes FF FF.
    case MYSQL_TYPE_TINY: PutByte(out, static_cast<uint8_t>(p.Integer)); break;
    case MYSQL_TYPE_SHORT: PutInt16(out, static_cast<uint16_t>(p.Integer)); break;
    case MYSQL_TYPE_LONG: PutInt32(out, static_cast<uint32_t>(p.Integer)); break;
    case MYSQL_TYPE_LONGLONG: PutInt64(out, static_cast<uint64_t>(p.Integer)); break;
    case MYSQL_TYPE_DOUBLE: {
      uint64_t bits;
      // The double's bit pattern is copied unchanged and written little-endian as eight bytes.
      std::memcpy(&bits, &p.Float, sizeof bits);
      PutInt64(out, bits);
      break;
    }
    case MYSQL_TYPE_DATE:
      PutByte(out, 4);
      PutInt16(out, static_cast<uint16_t>(p.Year));
      PutByte(out, static_cast<uint8_t>(p.Month));
      PutByte(out, static_cast<uint8_t>(p.Day));
      break;
    case MYSQL_TYPE_TIME:
      PutByte(out, 12);
      // The sign byte is always 0, so days, hours, minutes, seconds and microseconds go as a
      // positive span.
      PutByte(out, 0);
      PutInt32(out, static_cast<uint32_t>(p.Day));
      PutByte(out, static_cast<uint8_t>(p.Hour));
      PutByte(out, static_cast<uint8_t>(p.Minute));
      PutByte(out, static_cast<uint8_t>(p.Second));
      PutInt32(out, p.Microsecond);
      break;
    case MYSQL_TYPE_DATETIME:
      PutByte(out, 11);
      PutInt16(out, static_cast<uint16_t>(p.Year));
      PutByte(out, static_cast<uint8_t>(p.Month));
      PutByte(out, static_cast<uint8_t>(p.Day));
      PutByte(out, static_cast<uint8_t>(p.Hour));
      PutByte(out, static_cast<uint8_t>(p.Minute));
      PutByte(out, static_cast<uint8_t>(p.Second));
      PutInt32(out, p.Microsecond);
      break;
    default: PutLengthEncoded(out, p.Bytes.size()); PutBytes(out, p.Bytes);
  }
}

void PutParamBlock(ByteVector& out, const std::vector<TMySqlParam>& params, bool send_types) {
  // One bit per parameter, rounded up to whole bytes: ten parameters take two bytes, and parameter
  // 9 sets bit 1 of the second byte.
  ByteVector bitmap((params.size() + 7) / 8, 0);
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i].IsNull) bitmap[i / 8] = static_cast<uint8_t>(bitmap[i / 8] | (1u << (i % 8)));
  PutBytes(out, ByteSpan(bitmap));
  PutByte(out, send_types ? 1 : 0);
  if (send_types)
    for (const TMySqlParam& p : params)
      PutInt16(out, static_cast<uint16_t>(MySqlTypeOfParam(p.DataType)));
  for (const TMySqlParam& p : params)
    if (!p.IsNull) PutBinaryParam(out, p);
}

}  // namespace zel
