// Conversions of profile values into the settings' types.
//
//   integer: "0x"/"0X" followed by hexadecimal digits (text longer than two characters) or "$"
//            followed by hexadecimal digits is read as hexadecimal (up to 8 digits; values above
//            7FFFFFFF wrap to negative, as a 32-bit register holds them); otherwise an optional
//            sign and decimal digits within the 32-bit range. Anything else, and the empty text,
//            gives the default.
//   number:  decimal text with the decimal separator of the regional settings (see
//            `TryTextToFloat`); anything that does not convert, and the empty text, gives the
//            default.
//   flag:    true exactly when the text is "1".
#pragma once

#include <cstdint>
#include <string_view>

namespace zel {

int32_t IniTextToInteger(std::string_view text, int32_t default_value);
// The same reading; false when the text does not convert.
bool TryIniTextToInteger(std::string_view text, int32_t& value);
double IniTextToNumber(std::string_view text, double default_value);
inline bool IniTextToFlag(std::string_view text) { return text == "1"; }

}  // namespace zel
