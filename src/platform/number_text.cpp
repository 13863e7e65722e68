#include "platform/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zel {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

void UseSeparator(std::string& text, char decimal_separator) {
  if (decimal_separator == '.') return;
  const size_t dot = text.find('.');
  if (dot != std::string::npos) text[dot] = decimal_separator;
}

}  // namespace

std::string FloatToText(double value, char decimal_separator, int significant_digits) {
  if (!std::isfinite(value)) return NonFinite(value);
  significant_digits = std::clamp(significant_digits, 1, 17);
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, significant_digits);
  std::string text(buffer, result.ptr);
  // "1e+20" -> "1E20", "1.5e-05" -> "1.5E-5".
  const size_t e = text.find('e');
  if (e != std::string::npos) {
    std::string exponent = text.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      if (exponent[0] == '-') sign = "-";
      exponent.erase(0, 1);
    }
    const size_t digits = exponent.find_first_not_of('0');
    text.resize(e);
    text += 'E';
    text += sign;
    text.append(exponent, digits == std::string::npos ? exponent.size() - 1 : digits);
  }
  UseSeparator(text, decimal_separator);
  return text;
}

std::string FloatToFixedText(double value, int places, char decimal_separator) {
  if (!std::isfinite(value)) return NonFinite(value);
  places = std::clamp(places, 0, 64);
  // The widest double in fixed form has 309 integer digits.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
  std::string text(buffer, result.ptr);
  UseSeparator(text, decimal_separator);
  return text;
}

bool TryTextToFloat(std::string_view text, double& value, char decimal_separator) {
  size_t pos = 0;
  const size_t end = text.size();
  auto blank = [&](size_t p) { return p < end && IsBlank(text[p]); };
  auto digit = [&](size_t p) { return p < end && IsDigit(text[p]); };

  while (blank(pos)) ++pos;
  // Rebuild the number in the C form for from_chars (which takes no '+').
  std::string normal;
  bool negative = false;
  if (pos < end && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (negative) normal += '-';
  size_t digits = 0;
  while (digit(pos)) normal += text[pos++], ++digits;
  if (pos < end && text[pos] == decimal_separator) {
    normal += '.';
    ++pos;
    while (digit(pos)) normal += text[pos++], ++digits;
  }
  if (digits == 0) return false;
  if (pos < end && (text[pos] == 'e' || text[pos] == 'E')) {
    normal += 'e';
    ++pos;
    if (pos < end && (text[pos] == '+' || text[pos] == '-')) normal += text[pos++];
    if (!digit(pos)) return false;
    while (digit(pos)) normal += text[pos++];
  }
  while (blank(pos)) ++pos;
  if (pos != end) return false;

  double result = 0;
  const auto [end_ptr, error] = std::from_chars(normal.data(), normal.data() + normal.size(), result);
  if (error != std::errc() || end_ptr != normal.data() + normal.size()) return false;
  value = result;
  return true;
}

bool TryTextToInt64(std::string_view text, std::int64_t& value) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty() || !IsDigit(text.back())) return false;
  std::int64_t result = 0;
  const auto [end_ptr, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (error != std::errc() || end_ptr != text.data() + text.size()) return false;
  value = result;
  return true;
}

}  // namespace zel
