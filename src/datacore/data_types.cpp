/*
 * Converts between the internal data type codes and the dataset framework's field types. The
 * forward map indexes a table by code, and the reverse map is a switch on the field type. The two
 * maps are not inverses: dtWideMemo (30) gives ftMemo, which maps back to dtMemo, and dtUInt32
 * (24) gives ftLargeint, which maps back to dtLargeint.
 */
#include "datacore/data_types.h"

#include <array>

#include "platform/exceptions.h"

namespace zel {

TFieldType FieldTypeOfDataType(int data_type) {
  using enum TFieldType;
  // Entry i is the field type for code i, so the order must follow TDataType; both dtInt8 and
  // dtSmallint give ftSmallint.
  static constexpr std::array<TFieldType, 31> kFieldTypes = {
      ftUnknown, ftString,   ftSmallint,  ftSmallint, ftInteger,    ftFloat,      ftDate,
      ftTime,    ftDateTime, ftWord,      ftBoolean,  ftLargeint,   ftCurrency,   ftBlob,
      ftMemo,    ftADT,      ftReference, ftArray,    ftDataSet,    ftVariant,    ftString,
      ftBytes,   ftVarBytes, ftVarBytes,  ftLargeint, ftWideString, ftWideString, ftBCD,
      ftFMTBcd,  ftGuid,     ftMemo};
  if (data_type < 0 || data_type >= static_cast<int>(kFieldTypes.size()))
    throw Exception("Unknown data type");
  return kFieldTypes[static_cast<size_t>(data_type)];
}

TDataType DataTypeOfFieldType(TFieldType field_type) {
  using enum TFieldType;
  switch (field_type) {
    case ftUnknown: return dtUnknown;
    case ftString: return dtString;
    case ftSmallint: return dtSmallint;
    case ftInteger: return dtInteger;
    case ftWord: return dtWord;
    case ftBoolean: return dtBoolean;
    case ftFloat: return dtFloat;
    case ftCurrency: return dtCurrency;
    case ftBCD: return dtBCD;
    case ftDate: return dtDate;
    case ftTime: return dtTime;
    case ftDateTime: return dtDateTime;
    case ftBytes: return dtBytes;
    case ftVarBytes: return dtVarBytes;
    case ftAutoInc: return dtInteger;
    case ftBlob: return dtBlob;
    case ftMemo: return dtMemo;
    case ftFixedChar: return dtString;
    case ftWideString: return dtWideString;
    case ftLargeint: return dtLargeint;
    case ftADT: return dtObject;
    case ftArray: return dtArray;
    case ftReference: return dtReference;
    case ftDataSet: return dtTable;
    case ftVariant: return dtVariant;
    case ftGuid: return dtGuid;
    case ftFMTBcd: return dtFMTBCD;
    // Field types with no case here, such as ftGraphic or ftTimeStamp, bind as dtUnknown.
    default: return dtUnknown;
  }
}

}  // namespace zel
