/*
 * Maps each data type to the variant kind its record column stores and converts values into that
 * kind. Convert picks the kind with StoredKind and then calls the matching TVariant accessor.
 */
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
  using Kind = TVariant::Kind;
  switch (StoredKind(data_type)) {
    case Kind::Integer: return value.AsInt64();
    case Kind::Float: return value.AsFloat();
    case Kind::Date: return TDateValue{value.AsDateTime()};
    case Kind::Boolean: return value.AsBoolean();
    case Kind::WideText: return value.AsWideString();
    case Kind::Text: return value.AsString();
    // Types whose kind is Null (objects, references, arrays, tables, variants and dtUnknown)
    // cannot take a converted value.
    default: throw Exception("Cannot convert type");
  }
}

}  // namespace

TVariant::Kind StoredKind(int data_type) {
  using Kind = TVariant::Kind;
  if (IsIntegerType(data_type)) return Kind::Integer;
  switch (data_type) {
    case dtFloat:
    case dtCurrency:
    case dtBCD:
    case dtFMTBCD: return Kind::Float;
    case dtDate:
    case dtTime:
    case dtDateTime: return Kind::Date;
    case dtBoolean: return Kind::Boolean;
    case dtWideString:
    case dtExtWideString:
    case dtWideMemo: return Kind::WideText;
    case dtString:
    case dtExtString:
    case dtMemo:
    case dtBlob:
    case dtBytes:
    case dtVarBytes:
    case dtExtVarBytes:
    case dtGuid: return Kind::Text;
    default: return Kind::Null;
  }
}

TVariant ConvertToFieldType(const TVariant& value, int data_type) {
  // Null passes through unchanged for every type, even one that Convert would reject.
  if (value.IsNull()) return value;
  try {
    return Convert(value, data_type);
  } catch (const EVariantError&) {
    throw Exception("Cannot convert type");
  }
}

}  // namespace zel
