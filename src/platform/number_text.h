// Numbers to text and back without the C locale.
//
// Every conversion whose text is stored, sent or compared (record values, SQL literals, decimals,
// settings, wire texts) goes through these functions, which sit on std::to_chars/std::from_chars
// and so give the same text whatever locale the process runs under (the window sets a Brazilian
// one, where printf and strtod would use a decimal comma). The decimal separator is a parameter:
// '.' for machine texts, the regional one for text the operator reads or types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

// The shortest general text of `value` with at most `significant_digits` significant digits
// (1..17): "12.5", "0.1", "-3", "1E20", "1.5E-5" (an exponent only where the plain form would need
// more than `significant_digits` digits or leading zeros). Infinities give "INF"/"-INF" and NaN
// "NAN"; callers that cannot hold them check first.
std::string FloatToText(double value, char decimal_separator = '.', int significant_digits = 15);
// The same appended to `out`.
void AppendFloatText(std::string& out, double value, char decimal_separator = '.',
                     int significant_digits = 15);
// The most bytes WriteFloatText writes.
constexpr size_t kFloatTextMax = 32;
// The most bytes WriteIntegerText writes ("-9223372036854775808").
constexpr size_t kIntegerTextMax = 20;
// The decimal digits of `value` (a '-' first when negative) at `out`, which has room for
// kIntegerTextMax bytes; returns the end of the text.
char* WriteIntegerText(char* out, std::int64_t value);
// WriteFloatText for every value (it takes the values that are not whole numbers below 10^15).
char* WriteGeneralFloatText(char* out, double value, char decimal_separator,
                            int significant_digits);
// The same written at `out`, which has room for kFloatTextMax bytes; returns the end of the text.
// A whole number below 10^15 (a code, a quantity: most of what a store writes) is its integer
// digits, written inline.
inline char* WriteFloatText(char* out, double value, char decimal_separator = '.',
                            int significant_digits = 15) {
  if (significant_digits >= 15 && value != 0 && value > -1e15 && value < 1e15) {  // NaN: false
    const auto whole = static_cast<std::int64_t>(value);
    if (static_cast<double>(whole) == value) return WriteIntegerText(out, whole);
  }
  return WriteGeneralFloatText(out, value, decimal_separator, significant_digits);
}

// `value` rounded to `places` digits after the separator (0..64), never with an exponent:
// FloatToFixedText(12.5, 2) is "12.50".
std::string FloatToFixedText(double value, int places, char decimal_separator = '.');

// Reads a decimal number: optional blanks, optional sign, digits with at most one
// `decimal_separator` (at least one digit in all), an optional exponent (E, optional sign, digits),
// optional blanks. No thousands separators. False when the text does not convert or the value
// overflows a double; `value` is then left unchanged.
bool TryTextToFloat(std::string_view text, double& value, char decimal_separator);

// Reads a decimal integer: optional blanks, optional sign, digits, optional blanks. False when the
// text does not convert or overflows; `value` is then left unchanged.
bool TryTextToInt64(std::string_view text, std::int64_t& value);

}  // namespace zel
