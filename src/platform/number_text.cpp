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

// The general form of `value` when a cheaper conversion gives the very same text, or false.
// Whole numbers below 10^digits print as their integer digits. Any other value from 0.0001 up to
// 10^digits whose shortest round-trip text has at most `digits` significant digits prints as that
// text in plain form (up to 15 digits): the double lies within half a unit of its last bit of that
// text, closer than to any other decimal of 15 digits, so rounding to `digits` gives the same
// digits.
bool FastGeneralText(double value, int digits, char (&buffer)[64], char*& end) {
  static constexpr double kPowers[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                       1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
  const double magnitude = std::fabs(value);
  if (value == 0 || magnitude >= kPowers[digits]) return false;  // zero keeps its sign the slow way
  if (value == std::trunc(value)) {
    end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value)).ptr;
    return true;
  }
  if (magnitude < 1e-4 || digits > 15) return false;  // beyond 15 digits the margin is gone
  // Prices and quantities: a value that is the nearest double to N / 10^k for k up to 4 prints as
  // N with the point k digits from its end (N exact and 10^k exact, so the division rounds once).
  for (int k = 1; k <= 4; ++k) {
    const double scaled = std::nearbyint(value * kPowers[k]);
    if (std::fabs(scaled) >= kPowers[digits]) break;
    if (scaled / kPowers[k] != value) continue;
    char digits_text[24];
    const auto n = static_cast<std::int64_t>(std::fabs(scaled));
    char* digits_end = std::to_chars(digits_text, digits_text + sizeof digits_text, n).ptr;
    const int count = static_cast<int>(digits_end - digits_text);
    char* out = buffer;
    if (value < 0) *out++ = '-';
    if (count <= k) {  // 0.05: a zero, the point and the leading zeros of the fraction
      *out++ = '0';
      *out++ = '.';
      for (int z = count; z < k; ++z) *out++ = '0';
      out = std::copy(digits_text, digits_end, out);
    } else {
      out = std::copy(digits_text, digits_end - k, out);
      *out++ = '.';
      out = std::copy(digits_end - k, digits_end, out);
    }
    end = out;
    return true;
  }
  end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
  int significant = 0;
  bool leading = true;
  for (const char* p = buffer; p != end; ++p) {
    if (!IsDigit(*p) || (leading && *p == '0')) continue;
    leading = false;
    ++significant;
  }
  return significant <= digits;
}

}  // namespace

std::string FloatToText(double value, char decimal_separator, int significant_digits) {
  std::string text;
  AppendFloatText(text, value, decimal_separator, significant_digits);
  return text;
}

void AppendFloatText(std::string& out, double value, char decimal_separator,
                     int significant_digits) {
  if (!std::isfinite(value)) {
    out += NonFinite(value);
    return;
  }
  significant_digits = std::clamp(significant_digits, 1, 17);
  const size_t start = out.size();
  char buffer[64];
  char* end = nullptr;
  if (FastGeneralText(value, significant_digits, buffer, end)) {
    out.append(buffer, end);
  } else {
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::general, significant_digits);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    // "1e+20" -> "1E20", "1.5e-05" -> "1.5E-5".
    const size_t e = text.find('e');
    out.append(text.substr(0, e));
    if (e != std::string_view::npos) {
      std::string_view exponent = text.substr(e + 1);
      out += 'E';
      if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        if (exponent[0] == '-') out += '-';
        exponent.remove_prefix(1);
      }
      const size_t digits = exponent.find_first_not_of('0');
      out.append(exponent.substr(digits == std::string_view::npos ? exponent.size() - 1 : digits));
    }
  }
  if (decimal_separator == '.') return;
  const size_t dot = out.find('.', start);
  if (dot != std::string::npos) out[dot] = decimal_separator;
}

std::string FloatToFixedText(double value, int places, char decimal_separator) {
  if (!std::isfinite(value)) return NonFinite(value);
  places = std::clamp(places, 0, 64);
  // The widest double in fixed form has 309 integer digits.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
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
  const auto [end_ptr, error] =
      std::from_chars(normal.data(), normal.data() + normal.size(), result);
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
