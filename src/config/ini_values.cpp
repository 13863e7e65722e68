/*
 * Parses profile texts as 32-bit integers, in decimal or in hexadecimal with a "0x" or "$" prefix,
 * and as floating-point numbers through TryTextToFloat. The Try form reports failure, while the
 * other forms fall back to the given default.
 */
#include "config/ini_values.h"

#include "platform/regional_settings.h"

namespace zel {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex(std::string_view digits, int32_t& value) {
  // Eight hexadecimal digits fill 32 bits exactly, so the loop needs no overflow check. "$" with
  // no digits fails here.
  if (digits.empty() || digits.size() > 8) return false;
  uint32_t result = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    result = result * 16 + static_cast<uint32_t>(d);
  }
  // The unsigned result is reinterpreted as signed: "$FFFFFFFF" gives -1 and "0x80000000" gives
  // INT32_MIN.
  value = static_cast<int32_t>(result);
  return true;
}

bool ParseDecimal(std::string_view text, int32_t& value) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  int64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
    // The limit is one past INT32_MAX so that "-2147483648" still parses. Stopping early also
    // keeps a long run of digits from overflowing int64.
    if (result > int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) result = -result;
  if (result > INT32_MAX || result < INT32_MIN) return false;
  value = static_cast<int32_t>(result);
  return true;
}

}  // namespace

bool TryIniTextToInteger(std::string_view text, int32_t& value) {
  // Requiring more than two characters sends "0x" alone on to the decimal reading, which fails on
  // the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return ParseHex(text.substr(2), value);
  if (!text.empty() && text[0] == '$') return ParseHex(text.substr(1), value);
  return ParseDecimal(text, value);
}

int32_t IniTextToInteger(std::string_view text, int32_t default_value) {
  int32_t value = default_value;
  return TryIniTextToInteger(text, value) ? value : default_value;
}

double IniTextToNumber(std::string_view text, double default_value) {
  double value = default_value;
  return TryTextToFloat(text, value) ? value : default_value;
}

}  // namespace zel
