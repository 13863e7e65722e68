/*
 * Formats doubles and day durations as text. FloatText takes the shortest scientific form from
 * to_chars and switches to fixed notation when the exponent allows; DurationText rounds days to
 * whole seconds and splits them into H:MM:SS.
 */
#include "sql_value_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zelcheck {

namespace {

std::string TwoDigits(int n) {
  return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

}  // namespace

std::string FloatText(double value) {
  char buffer[400];
  auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string text(buffer, static_cast<size_t>(end - buffer));
  const size_t e = text.find('e');
  if (e == std::string::npos) return text;  // inf or nan
  const int exponent = std::atoi(text.c_str() + e + 1);
  int digits = 0;
  for (size_t i = 0; i < e; ++i) digits += text[i] >= '0' && text[i] <= '9' ? 1 : 0;
  // For example, 1.5e+15 has 2 digits and exponent 15, so it stays scientific, while 1.234e14
  // becomes fixed.
  if (exponent > -16 && (exponent < 15 || exponent < digits)) {
    end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    return std::string(buffer, static_cast<size_t>(end - buffer));
  }
  // to_string rewrites "e+15" as "e15".
  return text.substr(0, e + 1) + std::to_string(exponent);
}

std::string DurationText(double days) {
  const long long total = std::llround(std::fabs(days) * 86400.0);
  // A negative that rounds to zero seconds prints "0:00:00", without a sign.
  std::string text = days < 0 && total > 0 ? "-" : "";
  text += std::to_string(total / 3600) + ":" + TwoDigits(static_cast<int>(total / 60 % 60)) + ":" +
          TwoDigits(static_cast<int>(total % 60));
  return text;
}

}  // namespace zelcheck
