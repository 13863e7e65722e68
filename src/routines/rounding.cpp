#include "routines/rounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/exceptions.h"
#include "platform/regional_settings.h"

namespace zel {

std::string FixedPointText(int decimals, double value) {
  decimals = std::clamp(decimals, 0, 30);
  char buf[400];
  const auto result =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  std::string text(buf, result.ptr);
  const size_t point = text.find('.');
  if (point != std::string::npos) text[point] = Regional().DecimalSeparator;
  if (text.size() < 10) text.insert(0, 10 - text.size(), ' ');
  return text;
}

double RoundToDecimals(int decimals, double value) {
  double result = 0;
  if (!TryTextToFloat(FixedPointText(decimals, value), result))
    throw Exception("'" + FixedPointText(decimals, value) + "' is not a valid floating point value");
  return result;
}

int32_t RoundToInt(double value) {
  const double rounded = RoundToDecimals(0, value);
  // The shortest decimal text of the rounded value.
  char buf[64];
  const auto written = std::to_chars(buf, buf + sizeof buf, rounded);
  const std::string text(buf, written.ptr);
  int32_t result = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (error != std::errc() || end != text.data() + text.size())
    throw Exception("'" + text + "' is not a valid integer value");
  return result;
}

}  // namespace zel
