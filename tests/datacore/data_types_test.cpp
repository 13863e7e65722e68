/*
 * Checks both mappings between numeric data type codes and TFieldType. The forward map throws
 * Exception for codes outside its table. The reverse map gives dtUnknown for field types no
 * parameter type stands for. A round trip returns each listed code.
 */
#include "datacore/data_types.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace zel {
namespace {

TEST(DataTypes, ForwardMapCoversEveryCodeAndRejectsOthers) {
  using enum TFieldType;
  EXPECT_EQ(FieldTypeOfDataType(dtExtString), ftString);
  EXPECT_EQ(FieldTypeOfDataType(dtWideMemo), ftMemo);
  EXPECT_EQ(FieldTypeOfDataType(dtUInt32), ftLargeint);
  EXPECT_EQ(FieldTypeOfDataType(dtInt8), ftSmallint);
  EXPECT_EQ(FieldTypeOfDataType(dtTable), ftDataSet);
  EXPECT_EQ(FieldTypeOfDataType(dtObject), ftADT);
  EXPECT_EQ(FieldTypeOfDataType(dtExtVarBytes), ftVarBytes);
  EXPECT_THROW(FieldTypeOfDataType(31), Exception);
  EXPECT_THROW(FieldTypeOfDataType(-1), Exception);
}

TEST(DataTypes, ReverseMapForParameters) {
  using enum TFieldType;
  EXPECT_EQ(DataTypeOfFieldType(ftAutoInc), dtInteger);
  EXPECT_EQ(DataTypeOfFieldType(ftFixedChar), dtString);
  EXPECT_EQ(DataTypeOfFieldType(ftGraphic), dtUnknown);
  EXPECT_EQ(DataTypeOfFieldType(ftTimeStamp), dtUnknown);
  // Every code whose field type maps back uniquely comes home.
  for (int code :
       {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 25, 27, 28, 29})
    EXPECT_EQ(DataTypeOfFieldType(FieldTypeOfDataType(code)), code);
}

}  // namespace
}  // namespace zel
