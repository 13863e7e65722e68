#include "brazilian_text.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

#include "platform/number_text.h"

namespace zelcheck {
namespace {

namespace number = icu::number;

const icu::Locale& Brazil() {
  static const icu::Locale locale("pt", "BR");
  return locale;
}

std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// `value` rounded to `places` decimals the way the machine-readable outputs round it (the nearest
// of the binary value), so that a page and a table of the same figures agree to the cent.
double Rounded(double value, int places) {
  double rounded = value;
  return zel::TryTextToFloat(zel::FloatToFixedText(value, places), rounded, '.') ? rounded : value;
}

std::string Format(const number::LocalizedNumberFormatter& formatter, double value,
                   int fallback_places) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
  return U_SUCCESS(status) ? Utf8(text) : zel::FloatToFixedText(value, fallback_places);
}

// Day counts start on 30 December 1899; ICU's dates are milliseconds since 1 January 1970 UTC.
UDate ToIcuDate(zel::TDateTime value) { return (value - 25569.0) * 86400000.0; }

std::string FormatDate(zel::TDateTime value, const char16_t* pattern) {
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(icu::UnicodeString(pattern), Brazil(), status);
  if (U_FAILURE(status)) return zel::IsoDateTimeText(value);
  // The value is a wall-clock reading already: format it in UTC so no zone shifts it.
  format.adoptTimeZone(icu::TimeZone::createTimeZone(u"UTC"));
  icu::UnicodeString text;
  format.format(ToIcuDate(value), text);
  return Utf8(text);
}

}  // namespace

std::string BrazilianMoney(double value) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::CurrencyUnit real(u"BRL", status);
  if (U_FAILURE(status)) return "R$ " + zel::FloatToFixedText(value, 2);
  static const number::LocalizedNumberFormatter formatter =
      number::NumberFormatter::withLocale(Brazil()).unit(real).precision(
          number::Precision::fixedFraction(2));
  return Format(formatter, Rounded(value, 2), 2);
}

std::string BrazilianNumber(double value, int places) {
  return Format(number::NumberFormatter::withLocale(Brazil()).precision(
                    number::Precision::fixedFraction(places)),
                Rounded(value, places), places);
}

std::string BrazilianQuantity(double value) {
  static const number::LocalizedNumberFormatter formatter =
      number::NumberFormatter::withLocale(Brazil()).precision(
          number::Precision::minMaxFraction(0, 3));
  return Format(formatter, Rounded(value, 3), 3);
}

std::string BrazilianCount(std::int64_t value) {
  return BrazilianNumber(static_cast<double>(value), 0);
}

std::string BrazilianCompact(double value) {
  static const number::LocalizedNumberFormatter formatter =
      number::NumberFormatter::withLocale(Brazil()).notation(number::Notation::compactShort());
  return Format(formatter, value, 0);
}

std::string BrazilianDate(zel::TDateTime value) { return FormatDate(value, u"dd/MM/yyyy"); }
std::string BrazilianDayMonth(zel::TDateTime value) { return FormatDate(value, u"dd/MM"); }
std::string BrazilianTime(zel::TDateTime value) { return FormatDate(value, u"HH:mm:ss"); }
std::string BrazilianDateTime(zel::TDateTime value) {
  return FormatDate(value, u"dd/MM/yyyy HH:mm");
}

}  // namespace zelcheck
