// The operator's regional settings: date and time formats and the number separators.
//
// One process-wide object holds them, with the Brazilian defaults (dd/mm/yyyy, HH:MM:SS, decimal
// comma, thousands point). Everything that turns numbers or dates into text, or text into numbers,
// reads them from here; tests switch them with `ScopedRegionalSettings`.
#pragma once

#include <string>
#include <string_view>

#include "platform/number_text.h"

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

// A decimal number written with the regional decimal separator (see number_text.h).
inline bool TryTextToFloat(std::string_view text, double& value) {
  return TryTextToFloat(text, value, Regional().DecimalSeparator);
}

}  // namespace zel
