// The kind of value a record buffer column of each data type holds, and the conversion of any
// value (a Locate key, a value written to a field) into it.
#pragma once

#include "datacore/variant.h"

namespace zel {

// The value in the kind a column of `data_type` holds (Null stays Null): Integer for the integer
// types, Float for floats, currency and decimals, Date for dates and times, Boolean, UTF-16 text
// for the wide types and system text for the others. Raises zel::Exception "Cannot convert type"
// when the value has no such form (for example the text "abc" for a number).
TVariant ConvertToFieldType(const TVariant& value, int data_type);
// That kind (Null for a data type that holds no converted value: objects, references, variants).
TVariant::Kind StoredKind(int data_type);

}  // namespace zel
