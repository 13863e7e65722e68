// The operator's regional settings: date and time formats and the number separators.
//
// One process-wide object holds them, with the Brazilian defaults (dd/mm/yyyy, HH:MM:SS, decimal
// comma, thousands point). Everything that turns numbers or dates into text, or text into numbers,
// reads them from here; tests switch them with `ScopedRegionalSettings`.
#pragma once

#include <string>
#include <string_view>

namespace zel {

struct RegionalSettings {
  char DecimalSeparator = ',';
  char ThousandSeparator = '.';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  // Day, month, four-digit year, in this order, joined by DateSeparator.
  std::string ShortDateFormat = "dd/mm/yyyy";
  // Hours (24-hour clock), minutes, seconds, joined by TimeSeparator.
  std::string LongTimeFormat = "hh:nn:ss";
};

// The settings in force for the whole process.
RegionalSettings& Regional();

// Replaces the process-wide settings for the lifetime of the object (tests).
class ScopedRegionalSettings {
 public:
  explicit ScopedRegionalSettings(const RegionalSettings& settings);
  ~ScopedRegionalSettings();
  ScopedRegionalSettings(const ScopedRegionalSettings&) = delete;
  ScopedRegionalSettings& operator=(const ScopedRegionalSettings&) = delete;

 private:
  RegionalSettings saved_;
};

// Reads a decimal number written with the given decimal separator: optional blanks, optional sign,
// digits with at most one separator (at least one digit in all), an optional exponent
// (E, optional sign, digits), optional blanks. No thousands separators. False when the text does not
// convert; `value` is then left unchanged.
bool TryTextToFloat(std::string_view text, double& value, char decimal_separator);
inline bool TryTextToFloat(std::string_view text, double& value) {
  return TryTextToFloat(text, value, Regional().DecimalSeparator);
}

}  // namespace zel
