/*
 * Turns column definition and row packets into field descriptions and per-column value positions.
 * ParseColumnDefinition reads one definition and adds the numeric flag. ParseTextRow and
 * ParseBinaryRow then fill each bind with a null flag, an offset and a length inside the row
 * packet, so values are read later from that packet by position.
 */
#include "mysql/wire/fields.h"

#include "mysql/wire/exception.h"
#include "mysql/wire/text_row.h"

namespace zel {
namespace {

// Types 0 to 9 and YEAR count as numeric, but a TIMESTAMP counts only with display length 14 or 8;
// a length of 19 stays non-numeric.
void SetNumericFlag(TMySqlFieldInfo& f) {
  bool numeric =
      (f.Type >= MYSQL_TYPE_DECIMAL && f.Type <= MYSQL_TYPE_INT24) || f.Type == MYSQL_TYPE_YEAR;
  if (f.Type == MYSQL_TYPE_TIMESTAMP && f.Length != 14 && f.Length != 8) numeric = false;
  if (numeric) f.Flags |= NUM_FLAG;
}

// Reads the first `size` bytes as little-endian; a shorter string raises 2027 instead of reading
// past it.
uint64_t FixedValue(std::string_view field, size_t size) {
  if (field.size() < size) ThrowMalformedPacket();
  return LoadLittleEndian(reinterpret_cast<const uint8_t*>(field.data()), size);
}

}  // namespace

TMySqlFieldInfo ParseColumnDefinition(ByteSpan payload, bool protocol41, bool long_flag) {
  WireReader r(payload);
  TMySqlFieldInfo f;
  if (protocol41) {
    r.LengthEncodedString();  // catalog
    f.Database = std::string(r.LengthEncodedString());
    f.Table = std::string(r.LengthEncodedString());
    f.OrgTable = std::string(r.LengthEncodedString());
    f.Name = std::string(r.LengthEncodedString());
    f.OrgName = std::string(r.LengthEncodedString());
    // The fixed part is one length-encoded string, read through its own reader bounded by that
    // string's length.
    WireReader fixed(AsBytes(r.LengthEncodedString()));
    f.CharsetNr = fixed.Int16();
    f.Length = fixed.Int32();
    f.Type = fixed.Byte();
    f.Flags = fixed.Int16();
    f.Scale = fixed.Int16();
  } else {
    f.Table = std::string(r.LengthEncodedString());
    f.OrgTable = f.Table;
    f.Name = std::string(r.LengthEncodedString());
    f.Length = static_cast<uint32_t>(FixedValue(r.LengthEncodedString(), 3));
    f.Type = static_cast<int>(FixedValue(r.LengthEncodedString(), 1));
    std::string_view flags = r.LengthEncodedString();
    if (long_flag) {
      f.Flags = static_cast<uint32_t>(FixedValue(flags, 2));
      // With long flags the string holds 2 flag bytes, then the decimals byte; otherwise it holds
      // 1 and 1.
      f.Scale = static_cast<int>(FixedValue(flags.substr(2), 1));
    } else {
      f.Flags = static_cast<uint32_t>(FixedValue(flags, 1));
      f.Scale = static_cast<int>(FixedValue(flags.substr(1), 1));
    }
  }
  SetNumericFlag(f);
  return f;
}

void ParseTextRow(ByteSpan row, std::span<TMySqlBind> binds) {
  const uint8_t* data = row.data();
  const size_t size = row.size();
  size_t pos = 0;
  std::string_view value;
  for (TMySqlBind& b : binds) {
    if (pos >= size) ThrowMalformedPacket();
    const bool present = ReadTextRowValue(data, size, pos, value);
    b.IsNull = !present;
    // `pos` ends just past the value, so the value starts at `pos` minus its size.
    b.Offset = static_cast<uint32_t>(present ? pos - value.size() : pos);
    b.Length = present ? static_cast<uint32_t>(value.size()) : 0;
  }
}

void ParseBinaryRow(ByteSpan row, std::span<TMySqlBind> binds) {
  WireReader r(row);
  r.Byte();  // packet marker 0
  // Column i uses bitmap bit i+2, so n columns need (n+9)/8 bytes; 7 columns use bits 2 to 8,
  // which is 2 bytes.
  std::string_view bitmap = r.Bytes((binds.size() + 9) / 8);
  for (size_t i = 0; i < binds.size(); ++i) {
    TMySqlBind& b = binds[i];
    const size_t bit = i + 2;
    b.IsNull = (static_cast<uint8_t>(bitmap[bit / 8]) >> (bit % 8)) & 1;
    b.Offset = static_cast<uint32_t>(r.Position());
    b.Length = 0;
    if (b.IsNull) continue;
    size_t width = 0;
    switch (b.Type) {
      case MYSQL_TYPE_TINY: width = 1; break;
      case MYSQL_TYPE_SHORT:
      case MYSQL_TYPE_YEAR: width = 2; break;
      case MYSQL_TYPE_LONG:
      case MYSQL_TYPE_INT24:
      case MYSQL_TYPE_FLOAT: width = 4; break;
      case MYSQL_TYPE_DOUBLE:
      case MYSQL_TYPE_LONGLONG: width = 8; break;
      // Other types are length-encoded strings; the offset points past the length prefix to the
      // first value byte.
      default: {
        std::string_view value = r.LengthEncodedString();
        b.Offset = static_cast<uint32_t>(r.Position() - value.size());
        b.Length = static_cast<uint32_t>(value.size());
        continue;
      }
    }
    r.Skip(width);
    b.Length = static_cast<uint32_t>(width);
  }
}

}  // namespace zel
