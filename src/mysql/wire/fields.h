// Column definitions and text/binary row parsing.
//
// `ParseColumnDefinition` unpacks one column definition packet, in the 4.1 layout (six
// length-encoded strings, then a length-encoded fixed part: charset 2, length 4, type 1, flags 2,
// decimals 2) or the older one (table, name, then length 3, type 1, flags+decimals as
// length-encoded strings). The numeric flag 0x8000 is set by the client on numeric types.
//
// `ParseTextRow` walks one row packet and records, per column, null flag, offset and length of the
// value inside the packet: values are not copied. `ParseBinaryRow` does the same for the binary
// row format of prepared statements. Both raise 2027 "Malformed packet" where a value would reach
// past the packet's end, and EMySqlArgumentError on a length byte of 255.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mysql/wire/wire.h"

namespace zel {

enum MySqlFieldType : int {
  MYSQL_TYPE_DECIMAL = 0,
  MYSQL_TYPE_TINY = 1,
  MYSQL_TYPE_SHORT = 2,
  MYSQL_TYPE_LONG = 3,
  MYSQL_TYPE_FLOAT = 4,
  MYSQL_TYPE_DOUBLE = 5,
  MYSQL_TYPE_NULL = 6,
  MYSQL_TYPE_TIMESTAMP = 7,
  MYSQL_TYPE_LONGLONG = 8,
  MYSQL_TYPE_INT24 = 9,
  MYSQL_TYPE_DATE = 10,
  MYSQL_TYPE_TIME = 11,
  MYSQL_TYPE_DATETIME = 12,
  MYSQL_TYPE_YEAR = 13,
  MYSQL_TYPE_VARCHAR = 15,
  MYSQL_TYPE_BIT = 16,
  MYSQL_TYPE_NEWDECIMAL = 246,
  MYSQL_TYPE_ENUM = 247,
  MYSQL_TYPE_SET = 248,
  MYSQL_TYPE_TINY_BLOB = 249,
  MYSQL_TYPE_MEDIUM_BLOB = 250,
  MYSQL_TYPE_LONG_BLOB = 251,
  MYSQL_TYPE_BLOB = 252,
  MYSQL_TYPE_VAR_STRING = 253,
  MYSQL_TYPE_STRING = 254,
  MYSQL_TYPE_GEOMETRY = 255,
};

enum MySqlFieldFlag : uint32_t {
  NOT_NULL_FLAG = 1,
  PRI_KEY_FLAG = 2,
  UNIQUE_KEY_FLAG = 4,
  MULTIPLE_KEY_FLAG = 8,
  UNSIGNED_FLAG = 32,
  BINARY_FLAG = 128,
  AUTO_INCREMENT_FLAG = 512,
  PART_KEY_FLAG = 0x4000,
  NUM_FLAG = 0x8000,
};

struct TMySqlFieldInfo {
  std::string Name;
  std::string OrgName;  // physical column name
  std::string Table;
  std::string OrgTable;  // physical table
  std::string Database;
  std::string DefaultValue;
  uint32_t Length = 0;
  uint32_t MaxLength = 0;
  int Scale = 0;  // decimals
  uint32_t Flags = 0;
  int CharsetNr = 0;
  int Type = 0;
};

TMySqlFieldInfo ParseColumnDefinition(ByteSpan payload, bool protocol41, bool long_flag);

struct TMySqlBind {
  bool IsNull = true;
  uint32_t Offset = 0;  // of the value inside the row packet
  uint32_t Length = 0;
  int Type = 0;
};

using TMySqlBinds = std::vector<TMySqlBind>;

void ParseTextRow(ByteSpan row, std::span<TMySqlBind> binds);
// `binds[i].Type` must hold the column's type before the call.
void ParseBinaryRow(ByteSpan row, std::span<TMySqlBind> binds);

}  // namespace zel
