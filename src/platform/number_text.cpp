#include "platform/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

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

// Rounds `value` (|value| < 2^63) to a whole number, halves away from zero: inline, where
// std::nearbyint is a library call on the baseline instruction set.
std::int64_t RoundedToWhole(double value) {
  auto whole = static_cast<std::int64_t>(value);  // towards zero
  const double rest = value - static_cast<double>(whole);
  if (rest >= 0.5) ++whole;
  if (rest <= -0.5) --whole;
  return whole;
}

// The general form of `value` written at `out` (room for kFloatTextMax bytes) when a cheaper
// conversion gives the very same text, or false. Whole numbers below 10^digits print as their
// integer digits. Any other value from 0.0001 up to 10^digits whose shortest round-trip text has at
// most `digits` significant digits prints as that text in plain form (up to 15 digits): the double
// lies within half a unit of its last bit of that text, closer than to any other decimal of 15
// digits, so rounding to `digits` gives the same digits.
bool FastGeneralText(double value, int digits, char* out, char*& end) {
  static constexpr double kPowers[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                       1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
  static constexpr std::int64_t kWholePowers[] = {1, 10, 100, 1000, 10000};
  const double magnitude = std::fabs(value);
  if (value == 0 || magnitude >= kPowers[digits]) return false;  // zero keeps its sign the slow way
  // |value| < 10^17 here, so its whole part fits an int64 and the cast is exact.
  if (const auto whole = static_cast<std::int64_t>(value); static_cast<double>(whole) == value) {
    end = std::to_chars(out, out + kFloatTextMax, whole).ptr;
    return true;
  }
  if (magnitude < 1e-4 || digits > 15) return false;  // beyond 15 digits the margin is gone
  // Prices and quantities: a value that is the nearest double to N / 10^k for k up to 4 prints as
  // N with the point k digits from its end (N exact and 10^k exact, so the division rounds once).
  // Any N passes that test only when it is right, so how N was rounded does not matter.
  for (int k = 1; k <= 4; ++k) {
    const std::int64_t scaled = RoundedToWhole(value * kPowers[k]);
    if (std::fabs(static_cast<double>(scaled)) >= kPowers[digits]) break;
    if (static_cast<double>(scaled) / kPowers[k] != value) continue;
    const std::int64_t n = scaled < 0 ? -scaled : scaled;
    char* at = out;
    if (value < 0) *at++ = '-';
    if (n >= kWholePowers[k]) {
      // 12.5: the digits of N written in place, the last k moved one on for the point.
      char* const digits_end = std::to_chars(at, out + kFloatTextMax, n).ptr;
      // One 8-byte move shifts them (k <= 4, at most 15 digits: it stays within the room).
      char tail[8];
      std::memcpy(tail, digits_end - k, sizeof tail);
      std::memcpy(digits_end - k + 1, tail, sizeof tail);
      digits_end[-k] = '.';
      end = digits_end + 1;
      return true;
    }
    // 0.05: a zero, the point, the leading zeros of the fraction, then the digits of N.
    *at++ = '0';
    *at++ = '.';
    for (std::int64_t z = kWholePowers[k - 1]; z > n; z /= 10) *at++ = '0';
    end = std::to_chars(at, out + kFloatTextMax, n).ptr;
    return true;
  }
  const auto fixed = std::to_chars(out, out + kFloatTextMax, value, std::chars_format::fixed);
  if (fixed.ec != std::errc()) return false;
  end = fixed.ptr;
  int significant = 0;
  bool leading = true;
  for (const char* p = out; p != end; ++p) {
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
  char buffer[kFloatTextMax];
  out.append(buffer, WriteFloatText(buffer, value, decimal_separator, significant_digits));
}

namespace {

// The general form through std::to_chars, its exponent written as "1E20" and "1.5E-5"; apart from
// WriteFloatText, whose cheaper forms then need no frame of this size.
[[gnu::noinline]] char* GeneralText(char* out, double value, int significant_digits) {
  char buffer[kFloatTextMax];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::general, significant_digits);
  const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  // "1e+20" -> "1E20", "1.5e-05" -> "1.5E-5".
  const size_t e = text.find('e');
  char* end = std::copy(text.begin(),
                        text.begin() + static_cast<std::ptrdiff_t>(std::min(e, text.size())), out);
  if (e != std::string_view::npos) {
    std::string_view exponent = text.substr(e + 1);
    *end++ = 'E';
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      if (exponent[0] == '-') *end++ = '-';
      exponent.remove_prefix(1);
    }
    const size_t digits = exponent.find_first_not_of('0');
    exponent = exponent.substr(digits == std::string_view::npos ? exponent.size() - 1 : digits);
    end = std::copy(exponent.begin(), exponent.end(), end);
  }
  return end;
}

}  // namespace

// Flattened: the library's conversion is a template the compiler otherwise keeps out of line, at
// about twice the instructions.
[[gnu::flatten]] char* WriteIntegerText(char* out, std::int64_t value) {
  return std::to_chars(out, out + kIntegerTextMax, value).ptr;
}

char* WriteGeneralFloatText(char* out, double value, char decimal_separator,
                            int significant_digits) {
  if (!std::isfinite(value)) {
    const std::string_view text = std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF";
    return std::copy(text.begin(), text.end(), out);
  }
  significant_digits = std::clamp(significant_digits, 1, 17);
  char* end = nullptr;
  if (!FastGeneralText(value, significant_digits, out, end))
    end = GeneralText(out, value, significant_digits);
  if (decimal_separator != '.') std::replace(out, end, '.', decimal_separator);
  return end;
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
