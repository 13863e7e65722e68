/*
 * Implements TVariant's conversions. Each As method switches on the stored kind, returns or
 * converts the value, and otherwise ends in CannotConvert, which throws EVariantError naming both
 * kinds. Text kinds are read through AsString, so UTF-16 text is parsed after conversion to system
 * text. Numbers and dates are parsed and written with the regional separators and formats by the
 * file-local helpers.
 */
#include "datacore/variant.h"

#include <cmath>
#include <ostream>

#include "platform/ansi_text.h"
#include "platform/ascii_case.h"
#include "platform/day_count.h"
#include "platform/number_text.h"
#include "platform/regional_settings.h"

namespace zel {
namespace {

// Kind names for conversion errors and PrintTo; they match KindName in the header, so a failed Get
// and a failed As name kinds alike.
const char* KindText(TVariant::Kind kind) {
  switch (kind) {
    case TVariant::Kind::Null: return "Null";
    case TVariant::Kind::Boolean: return "Boolean";
    case TVariant::Kind::Integer: return "Int64";
    case TVariant::Kind::Float: return "Double";
    case TVariant::Kind::Date: return "Date";
    case TVariant::Kind::Text: return "String";
    case TVariant::Kind::WideText: return "UnicodeString";
    case TVariant::Kind::Bytes: return "Array of Byte";
  }
  return "Unknown";
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads up to three numbers separated by `separator` starting at `pos`.
int ReadParts(std::string_view text, std::size_t& pos, char separator, int parts[3]) {
  // Each number takes at most five digits, and the separator after it is consumed. With '.', the
  // text "31.12.2024 13:45" gives 31, 12, 2024, stops at the blank and returns 3.
  int count = 0;
  while (count < 3) {
    const std::size_t start = pos;
    int value = 0;
    while (pos < text.size() && IsDigit(text[pos]) && pos - start < 5)
      value = value * 10 + (text[pos++] - '0');
    if (pos == start) break;
    parts[count++] = value;
    if (pos < text.size() && text[pos] == separator)
      ++pos;
    else
      break;
  }
  return count;
}

// A date in the regional short date format (day, month, year), optionally followed by a blank and
// a time (hours, minutes, optional seconds); or a time alone.
bool TryTextToDateTime(std::string_view text, double& out) {
  text = TrimBlanks(text);
  const RegionalSettings& rs = Regional();
  std::size_t pos = 0;
  int date[3] = {0, 0, 0};
  int time[3] = {0, 0, 0};
  double value = 0;
  // A time separator before any blank means there is no date: "13:45" is a time alone, while in
  // "31.12.2024 13:45" the blank comes first.
  const std::size_t colon = text.find(rs.TimeSeparator);
  const std::size_t blank = text.find(' ');
  const bool time_only =
      colon != std::string_view::npos && (blank == std::string_view::npos || colon < blank);
  if (!time_only) {
    if (ReadParts(text, pos, rs.DateSeparator, date) != 3) return false;
    // Two-digit years pick a century: 24 becomes 2024 and 75 becomes 1975.
    if (date[2] < 100) date[2] += date[2] < 50 ? 2000 : 1900;
    if (!TryEncodeDate(date[2], date[1], date[0], value)) return false;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos == text.size()) {
      out = value;
      return true;
    }
  }
  // Hours and minutes are required, seconds optional, and nothing may follow. For a time alone,
  // value stays 0, so only the day fraction remains.
  if (ReadParts(text, pos, rs.TimeSeparator, time) < 2 || pos != text.size()) return false;
  double clock;
  if (!TryEncodeTime(time[0], time[1], time[2], 0, clock)) return false;
  out = CombineDateTime(value, clock);
  return true;
}

// 45000 is whole, so only the date is written; 0.5 is within a day of zero, so only the time;
// 45000.5 gives both.
std::string DateText(double days) {
  if (days == std::trunc(days)) return FormatDate(days);
  if (std::fabs(days) < 1) return FormatTime(days);
  return FormatDateTime(days);
}

}  // namespace

void TVariant::CannotConvert(const char* to) const {
  throw EVariantError(std::string("Could not convert variant of type (") + KindText(GetKind()) +
                      ") into type (" + to + ")");
}

// Null prints its kind name alone; other kinds add a blank and AsString, e.g. "Int64 42".
void PrintTo(const TVariant& value, std::ostream* out) {
  *out << KindText(value.GetKind());
  if (!value.IsNull()) *out << ' ' << value.AsString();
}

std::string FloatToSqlText(double value) {
  std::string text;
  AppendFloatSqlText(text, value);
  return text;
}

void AppendFloatSqlText(std::string& out, double value) {
  if (!std::isfinite(value)) throw EVariantError("Invalid floating point value");
  AppendFloatText(out, value, '.', 15);
}

bool TVariant::AsBoolean() const {
  switch (GetKind()) {
    case Kind::Null: return false;
    case Kind::Boolean: return Get<bool>();
    case Kind::Integer: return Get<std::int64_t>() != 0;
    case Kind::Float: return Get<double>() != 0;
    case Kind::Date: break;
    // Text is trimmed and matched against true/false in any case before being read as a number, so
    // " TRUE " is true and "0.0" is false.
    case Kind::Text:
    case Kind::WideText: {
      const std::string text_value = AsString();
      const std::string_view text = TrimBlanks(text_value);
      if (SameTextIgnoreCase(text, "true")) return true;
      if (SameTextIgnoreCase(text, "false")) return false;
      double number = 0;
      if (TryTextToFloat(text, number)) return number != 0;
      break;
    }
    case Kind::Bytes: break;
  }
  CannotConvert("Boolean");
}

std::int64_t TVariant::AsInt64() const {
  auto from_float = [this](double value) {
    // Rounds with the current rounding mode, where 2.5 gives 2 under the default, then rejects
    // values outside [-2^63, 2^63). NaN fails both comparisons and is rejected too.
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18))
      CannotConvert("Int64");
    return static_cast<std::int64_t>(rounded);
  };
  switch (GetKind()) {
    case Kind::Null: return 0;
    case Kind::Boolean: return Get<bool>() ? 1 : 0;
    case Kind::Integer: return Get<std::int64_t>();
    case Kind::Float: return from_float(Get<double>());
    case Kind::Date: {
      // Truncation drops the time of day, so 45000.75 gives 45000.
      const double days = std::trunc(Get<TDateValue>().Days);
      if (!(days >= -9.2233720368547758e18 && days < 9.2233720368547758e18)) CannotConvert("Int64");
      return static_cast<std::int64_t>(days);
    }
    case Kind::Text:
    case Kind::WideText: {
      const std::string text = AsString();
      std::int64_t value = 0;
      // Integer text is read exactly first, keeping digits beyond double precision; otherwise it
      // is read as a float and rounded.
      if (TryTextToInt64(text, value)) return value;
      double number = 0;
      if (TryTextToFloat(text, number)) return from_float(number);
      break;
    }
    case Kind::Bytes: break;
  }
  CannotConvert("Int64");
}

double TVariant::AsFloat() const {
  switch (GetKind()) {
    case Kind::Null: return 0;
    case Kind::Boolean: return Get<bool>() ? 1 : 0;
    case Kind::Integer: return static_cast<double>(Get<std::int64_t>());
    case Kind::Float: return Get<double>();
    case Kind::Date: return Get<TDateValue>().Days;
    case Kind::Text:
    case Kind::WideText: {
      double number = 0;
      if (TryTextToFloat(AsString(), number)) return number;
      break;
    }
    case Kind::Bytes: break;
  }
  CannotConvert("Double");
}

double TVariant::AsDateTime() const {
  // Number text such as "45000" yields one part, not three, and is rejected.
  if (IsText()) {
    double days = 0;
    if (TryTextToDateTime(AsString(), days)) return days;
    CannotConvert("Date");
  }
  if (GetKind() == Kind::Boolean || GetKind() == Kind::Bytes) CannotConvert("Date");
  return AsFloat();  // Null, numbers and dates: the day count
}

std::string TVariant::AsString() const {
  switch (GetKind()) {
    case Kind::Null: return {};
    case Kind::Boolean: return Get<bool>() ? "True" : "False";
    case Kind::Integer: return std::to_string(Get<std::int64_t>());
    case Kind::Float: return FloatToText(Get<double>(), Regional().DecimalSeparator, 15);
    case Kind::Date: return DateText(Get<TDateValue>().Days);
    case Kind::Text: return Get<std::string>();
    case Kind::WideText: return WideToAnsi(Get<std::u16string>());
    case Kind::Bytes: return Get<TBytes>().Data;
  }
  return {};
}

std::u16string TVariant::AsWideString() const {
  // UTF-16 text is returned as stored rather than rebuilt from its system-text form.
  if (const auto* wide = If<std::u16string>()) return *wide;
  return AnsiToWide(AsString());
}

std::string TVariant::AsBytes() const { return AsString(); }

}  // namespace zel
