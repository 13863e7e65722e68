#include "datacore/field_value.h"

#include <cmath>

#include "datacore/data_types.h"
#include "platform/exceptions.h"

namespace zel {
namespace {

bool IsIntegerType(int t) {
  return t == dtInt8 || t == dtSmallint || t == dtInteger || t == dtWord || t == dtLargeint ||
         t == dtUInt32;
}

TVariant Convert(const TVariant& value, int data_type) {
  if (IsIntegerType(data_type)) return value.AsInt64();
  switch (data_type) {
    case dtFloat:
    case dtCurrency:
    case dtBCD:
    case dtFMTBCD: return value.AsFloat();
    case dtDate:
    case dtTime:
    case dtDateTime: return TDateValue{value.AsDateTime()};
    case dtBoolean: return value.AsBoolean();
    case dtWideString:
    case dtExtWideString:
    case dtWideMemo: return value.AsWideString();
    case dtString:
    case dtExtString:
    case dtMemo:
    case dtBlob:
    case dtBytes:
    case dtVarBytes:
    case dtExtVarBytes:
    case dtGuid: return value.AsString();
    default: throw Exception("Cannot convert type");
  }
}

}  // namespace

TVariant ConvertToFieldType(const TVariant& value, int data_type) {
  if (value.IsNull()) return value;
  try {
    return Convert(value, data_type);
  } catch (const EVariantError&) {
    throw Exception("Cannot convert type");
  }
}

}  // namespace zel
