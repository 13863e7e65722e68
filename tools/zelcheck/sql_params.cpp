/*
 * Reads --param options of the form NAME:TYPE=VALUE into dataset parameter values and puts them
 * into a statement. ParseParam splits the option at its first colon and the first equals sign
 * after that colon, then converts VALUE by TYPE, using ReadDigits, ParseDate and ParseTime for the
 * fixed-width date and time forms. WithParameters scans the statement for its parameter names,
 * builds a parameter list from them, copies the matching parsed value into each entry and hands
 * the list to the statement assembler.
 */
#include "sql_params.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "datacore/sql_param_scan.h"
#include "platform/ansi_text.h"
#include "platform/ascii_case.h"
#include "platform/day_count.h"
#include "platform/exceptions.h"
#include "platform/number_text.h"

namespace zelcheck {

namespace {

// Reads exactly `count` digits at `pos` of `text`.
bool ReadDigits(std::string_view text, size_t pos, size_t count, int& value) {
  if (pos + count > text.size()) return false;
  const char* begin = text.data() + pos;
  const auto [end, error] = std::from_chars(begin, begin + count, value);
  // from_chars accepts a leading minus for int, so the last test is what rejects "-5" in a
  // two-digit field; the end check rejects "1a" in a two-digit field.
  return error == std::errc() && end == begin + count && (count == 0 || begin[0] != '-');
}

bool ParseDate(std::string_view text, zel::TDateTime& value) {
  int year, month, day;
  // Only the exact YYYY-MM-DD layout passes here; whether month and day are in range is left to
  // TryEncodeDate.
  return text.size() == 10 && text[4] == '-' && text[7] == '-' && ReadDigits(text, 0, 4, year) &&
         ReadDigits(text, 5, 2, month) && ReadDigits(text, 8, 2, day) &&
         zel::TryEncodeDate(year, month, day, value);
}

bool ParseTime(std::string_view text, zel::TDateTime& value) {
  int hour, minute, second;
  // Only HH:MM:SS is read, without fractions, so the milliseconds passed on are always 0.
  return text.size() == 8 && text[2] == ':' && text[5] == ':' && ReadDigits(text, 0, 2, hour) &&
         ReadDigits(text, 3, 2, minute) && ReadDigits(text, 6, 2, second) &&
         zel::TryEncodeTime(hour, minute, second, 0, value);
}

}  // namespace

bool ParseParam(const std::string& option_text, SqlParam& param, std::string& problem) {
  const size_t colon = option_text.find(':');
  // Searching from the colon lets VALUE hold colons and equals signs, while NAME cannot hold a
  // colon: "t:time=12:00:00" splits at 1 and 6, giving NAME "t", TYPE "time" and VALUE "12:00:00".
  const size_t equals = option_text.find('=', colon == std::string::npos ? 0 : colon);
  // An empty NAME is rejected here, but an empty TYPE only fails later as an unknown type, and an
  // empty VALUE still reaches its converter.
  if (colon == 0 || colon == std::string::npos || equals == std::string::npos) {
    problem = "--param '" + option_text + "' is not NAME:TYPE=VALUE";
    return false;
  }
  param.Name = option_text.substr(0, colon);
  const std::string type = option_text.substr(colon + 1, equals - colon - 1);
  const std::string_view text = std::string_view(option_text).substr(equals + 1);
  zel::TDbParam& p = param.Value;
  bool ok = true;
  if (type == "string") {
    p.SetAsString(zel::Utf8ToAnsi(text));
  } else if (type == "integer") {
    int64_t value = 0;
    // The value is stored even when reading fails, and ok carries the failure. Values that fit in
    // 32 bits become an integer, and larger ones a large int: 3000000000 goes to SetAsLargeInt.
    ok = zel::TryTextToInt64(text, value);
    if (value >= INT32_MIN && value <= INT32_MAX)
      p.SetAsInteger(static_cast<int>(value));
    else
      p.SetAsLargeInt(value);
  } else if (type == "float") {
    double value = 0;
    ok = zel::TryTextToFloat(text, value, '.');
    p.SetAsFloat(value);
  } else if (type == "date") {
    zel::TDateTime value = 0;
    ok = ParseDate(text, value);
    p.SetAsDate(value);
  } else if (type == "datetime") {
    zel::TDateTime date = 0, time = 0;
    // For "2024-01-31 08:30:00", the 19 characters split at the space at index 10 into the date (0
    // to 9) and the time (from 11).
    ok = text.size() == 19 && text[10] == ' ' && ParseDate(text.substr(0, 10), date) &&
         ParseTime(text.substr(11), time);
    p.SetAsDateTime(zel::CombineDateTime(date, time));
  } else if (type == "time") {
    zel::TDateTime value = 0;
    ok = ParseTime(text, value);
    p.SetAsTime(value);
  } else if (type == "null") {
    p.SetAsString({});
    p.Clear();
  } else {
    problem = "--param " + param.Name + ": unknown type '" + type +
              "' (string, integer, float, date, datetime, time or null)";
    return false;
  }
  // The message is only built after the assignment, so a failed call still leaves param holding
  // whatever the conversion produced.
  if (!ok)
    problem = "--param " + param.Name + ": '" + std::string(text) + "' is not a valid " + type;
  return ok;
}

std::string WithParameters(const std::string& statement, const std::vector<SqlParam>& values,
                           const zel::TLiteralOptions& options) {
  // With UseUnicode the UTF-8 statement is converted by Utf8ToAnsi before scanning, the same
  // conversion that string values get in ParseParam.
  const zel::TScannedSql scanned =
      zel::ScanParameters(options.UseUnicode ? zel::Utf8ToAnsi(statement) : statement);
  zel::TDbParams params;
  params.Rebuild(scanned.Names);
  for (zel::TDbParam& p : params) {
    const SqlParam* given = nullptr;
    // Names match without regard to case, and the last match wins, so a repeated --param overrides
    // the earlier one.
    for (const SqlParam& v : values)
      if (zel::SameTextIgnoreCase(v.Name, p.Name)) given = &v;
    if (given == nullptr)
      throw zel::Exception("no value for parameter '" + p.Name + "' (use --param)");
    // Assigning the whole parameter would also copy the option's spelling of the name. Saving and
    // restoring the name keeps it as the statement writes it.
    const std::string name = p.Name;
    p = given->Value;
    p.Name = name;
  }
  return zel::AssembleStatement(scanned, zel::BindParams(params), options);
}

}  // namespace zelcheck
