// The internal data type codes shared by every layer that holds or moves a column value (record
// buffer, column mapping, parameter rendering, datasets), and their maps to and from the field
// types of the dataset framework.
//
// Codes are 0..30; `FieldTypeOfDataType` raises "Unknown data type" for any other code. The reverse
// map gives dtUnknown for a field type that has no internal counterpart.
#pragma once

namespace zel {

enum TDataType : int {
  dtUnknown = 0,
  dtString = 1,
  dtInt8 = 2,
  dtSmallint = 3,
  dtInteger = 4,
  dtFloat = 5,
  dtDate = 6,
  dtTime = 7,
  dtDateTime = 8,
  dtWord = 9,
  dtBoolean = 10,
  dtLargeint = 11,
  dtCurrency = 12,
  dtBlob = 13,
  dtMemo = 14,
  dtObject = 15,
  dtReference = 16,
  dtArray = 17,
  dtTable = 18,
  dtVariant = 19,
  dtExtString = 20,
  dtBytes = 21,
  dtVarBytes = 22,
  dtExtVarBytes = 23,
  dtUInt32 = 24,
  dtWideString = 25,
  dtExtWideString = 26,
  dtBCD = 27,
  dtFMTBCD = 28,
  dtGuid = 29,
  dtWideMemo = 30,
};

// Field types of the dataset framework.
enum class TFieldType : int {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftVariant,
  ftInterface,
  ftGuid,
  ftTimeStamp,
  ftFMTBcd,
};

// The field type a dataset creates for a column of this internal code; raises zel::Exception
// "Unknown data type" for a code outside 0..30.
TFieldType FieldTypeOfDataType(int data_type);

// The internal code a parameter of this field type binds as (dtUnknown when there is none).
TDataType DataTypeOfFieldType(TFieldType field_type);

}  // namespace zel
