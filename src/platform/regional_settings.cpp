#include "platform/regional_settings.h"

#include <cctype>
#include <charconv>
#include <string>

namespace zel {

RegionalSettings& Regional() {
  static RegionalSettings settings;
  return settings;
}

ScopedRegionalSettings::ScopedRegionalSettings(const RegionalSettings& settings)
    : saved_(Regional()) {
  Regional() = settings;
}

ScopedRegionalSettings::~ScopedRegionalSettings() { Regional() = saved_; }

bool TryTextToFloat(std::string_view text, double& value, char decimal_separator) {
  size_t pos = 0;
  const size_t end = text.size();
  auto blank = [&](size_t p) { return p < end && (text[p] == ' ' || text[p] == '\t'); };
  auto digit = [&](size_t p) { return p < end && std::isdigit(static_cast<unsigned char>(text[p])); };

  while (blank(pos)) ++pos;
  // Rebuild the number in the C form for from_chars.
  std::string normal;
  if (pos < end && (text[pos] == '+' || text[pos] == '-')) normal += text[pos++];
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

  // from_chars reads the C form whatever locale the process runs under.
  const char* first = normal.c_str();
  if (*first == '+') ++first;
  double result = 0;
  const auto [end_ptr, error] = std::from_chars(first, normal.c_str() + normal.size(), result);
  if (error != std::errc() || end_ptr != normal.c_str() + normal.size()) return false;
  value = result;
  return true;
}

}  // namespace zel
