// TValue: one column value passed in or out of the record buffer (Locate keys, Lookup results,
// reading and writing a field), and the conversions between its kinds.
//
// Kinds: null, boolean, 64-bit integer, double, date-time (a day count, kept apart from plain
// numbers), single-byte text (Windows-1252; also raw bytes of binary columns) and UTF-16 text.
// `ConvertToFieldType` turns a value into the kind a column of a data type holds and raises
// "Cannot convert type" when that is impossible; `ValueToText` renders any value as text the way the
// operator's regional settings write it.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <variant>

namespace zel {

struct TDateValue {
  double Days = 0;  // days since 1899-12-30, time of day as the fraction
  bool operator==(const TDateValue&) const = default;
};

using TValue = std::variant<std::monostate, bool, std::int64_t, double, TDateValue, std::string,
                            std::u16string>;

inline bool IsNull(const TValue& v) { return std::holds_alternative<std::monostate>(v); }

// The value as text: integers in decimal, floats with the regional decimal separator, dates in the
// regional date format (with the time when there is one), booleans as "True"/"False".
std::string ValueToText(const TValue& value);

// The value in the kind a column of `data_type` holds (null stays null). Raises zel::Exception
// "Cannot convert type" when the value has no such form (for example the text "abc" for a number).
TValue ConvertToFieldType(const TValue& value, int data_type);

}  // namespace zel
