/*
 * Rounds by formatting a value as fixed-point text and reading that text back. RoundToInt uses
 * RoundToDecimals with zero decimals and then parses the result as an integer.
 */
#include "routines/rounding.h"

#include <algorithm>
#include <limits>

#include "platform/exceptions.h"
#include "platform/number_text.h"
#include "platform/regional_settings.h"

namespace zel {

std::string FixedPointText(int decimals, double value) {
  // A decimals value of -3 becomes 0, and 40 becomes 30.
  std::string text =
      FloatToFixedText(value, std::clamp(decimals, 0, 30), Regional().DecimalSeparator);
  // The text is padded on the left to 10 characters: 3.14159 with 2 decimals gives "      3.14".
  if (text.size() < 10) text.insert(0, 10 - text.size(), ' ');
  return text;
}

double RoundToDecimals(int decimals, double value) {
  const std::string text = FixedPointText(decimals, value);
  double result = 0;
  if (!TryTextToFloat(text, result, Regional().DecimalSeparator))
    throw Exception("'" + text + "' is not a valid floating point value");
  return result;
}

int32_t RoundToInt(double value) {
  // The shortest decimal text of the rounded value, read as an integer.
  const std::string text = FloatToText(RoundToDecimals(0, value));
  // The value is parsed as 64-bit first so the range can be checked. A value such as 3e9 parses,
  // but it is then rejected as out of range.
  std::int64_t result = 0;
  if (!TryTextToInt64(text, result) || result < std::numeric_limits<int32_t>::min() ||
      result > std::numeric_limits<int32_t>::max())
    throw Exception("'" + text + "' is not a valid integer value");
  return static_cast<int32_t>(result);
}

}  // namespace zel
