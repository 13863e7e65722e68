#include "datacore/field_value.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "datacore/data_types.h"
#include "datacore/locale_collation.h"
#include "platform/day_count.h"
#include "platform/exceptions.h"
#include "platform/regional_settings.h"

namespace zel {
namespace {

[[noreturn]] void CannotConvert() { throw Exception("Cannot convert type"); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string FloatToText(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  std::string text = buffer;
  for (char& c : text)
    if (c == '.') c = Regional().DecimalSeparator;
  return text;
}

bool TextToInt(std::string_view text, std::int64_t& out) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Reads up to three numbers separated by `sep` starting at `pos`.
int ReadParts(std::string_view text, std::size_t& pos, char sep, int parts[3]) {
  int count = 0;
  while (count < 3) {
    std::size_t start = pos;
    int value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && pos - start < 5)
      value = value * 10 + (text[pos++] - '0');
    if (pos == start) break;
    parts[count++] = value;
    if (pos < text.size() && text[pos] == sep) ++pos;
    else break;
  }
  return count;
}

// A date in the regional short date format (day, month, year), optionally followed by a blank and
// a time (hours, minutes, optional seconds); or a time alone.
bool TextToDateTime(std::string_view text, double& out) {
  text = Trim(text);
  const RegionalSettings& rs = Regional();
  std::size_t pos = 0;
  int date[3] = {0, 0, 0};
  int time[3] = {0, 0, 0};
  double value = 0;
  const std::size_t colon = text.find(rs.TimeSeparator);
  const std::size_t blank = text.find(' ');
  const bool time_only = colon != std::string_view::npos && (blank == std::string_view::npos || colon < blank);
  if (!time_only) {
    if (ReadParts(text, pos, rs.DateSeparator, date) != 3) return false;
    if (date[2] < 100) date[2] += date[2] < 50 ? 2000 : 1900;
    if (!TryEncodeDate(date[2], date[1], date[0], value)) return false;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos == text.size()) {
      out = value;
      return true;
    }
  }
  if (ReadParts(text, pos, rs.TimeSeparator, time) < 2 || pos != text.size()) return false;
  double clock;
  if (!TryEncodeTime(time[0], time[1], time[2], 0, clock)) return false;
  out = CombineDateTime(value, clock);
  return true;
}

bool IsIntegerType(int t) {
  return t == dtInt8 || t == dtSmallint || t == dtInteger || t == dtWord || t == dtLargeint ||
         t == dtUInt32;
}

}  // namespace

std::string ValueToText(const TValue& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return FloatToText(d); }
    std::string operator()(TDateValue d) const {
      if (d.Days == std::trunc(d.Days)) return FormatDate(d.Days);
      if (std::fabs(d.Days) < 1) return FormatTime(d.Days);
      return FormatDateTime(d.Days);
    }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const std::u16string& s) const { return WideToAnsi(s); }
  };
  return std::visit(Visitor{}, value);
}

TValue ConvertToFieldType(const TValue& value, int data_type) {
  if (IsNull(value)) return value;
  if (IsIntegerType(data_type)) {
    if (auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (auto* b = std::get_if<bool>(&value)) return std::int64_t{*b ? -1 : 0};
    if (auto* d = std::get_if<double>(&value)) {
      if (!std::isfinite(*d) || std::fabs(*d) >= 9.2e18) CannotConvert();
      return static_cast<std::int64_t>(std::nearbyint(*d));
    }
    // A date compared with an integer column compares its day number.
    if (auto* dv = std::get_if<TDateValue>(&value)) return static_cast<std::int64_t>(std::trunc(dv->Days));
    std::int64_t parsed;
    if (TextToInt(ValueToText(value), parsed)) return parsed;
    CannotConvert();
  }
  switch (data_type) {
    case dtFloat:
    case dtCurrency:
    case dtBCD:
    case dtFMTBCD: {
      if (auto* d = std::get_if<double>(&value)) return *d;
      if (auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
      if (auto* b = std::get_if<bool>(&value)) return *b ? -1.0 : 0.0;
      if (auto* dv = std::get_if<TDateValue>(&value)) return dv->Days;
      double parsed;
      if (TryTextToFloat(ValueToText(value), parsed)) return parsed;
      CannotConvert();
    }
    case dtDate:
    case dtTime:
    case dtDateTime: {
      if (auto* dv = std::get_if<TDateValue>(&value)) return *dv;
      if (auto* d = std::get_if<double>(&value)) return TDateValue{*d};
      if (auto* i = std::get_if<std::int64_t>(&value)) return TDateValue{static_cast<double>(*i)};
      double parsed;
      if (!std::holds_alternative<bool>(value) && TextToDateTime(ValueToText(value), parsed))
        return TDateValue{parsed};
      CannotConvert();
    }
    case dtBoolean: {
      if (auto* b = std::get_if<bool>(&value)) return *b;
      if (auto* i = std::get_if<std::int64_t>(&value)) return *i != 0;
      if (auto* d = std::get_if<double>(&value)) return *d != 0;
      const std::string text(Trim(ValueToText(value)));
      if (AnsiCompareLocale(text, "True", true) == 0) return true;
      if (AnsiCompareLocale(text, "False", true) == 0) return false;
      CannotConvert();
    }
    case dtWideString:
    case dtExtWideString:
    case dtWideMemo:
      if (auto* w = std::get_if<std::u16string>(&value)) return *w;
      return AnsiToWide(ValueToText(value));
    case dtString:
    case dtExtString:
    case dtMemo:
    case dtBlob:
    case dtBytes:
    case dtVarBytes:
    case dtExtVarBytes:
    case dtGuid:
      return ValueToText(value);
    default:
      CannotConvert();
  }
}

}  // namespace zel
