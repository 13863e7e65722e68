/*
 * Parses, rounds, formats and compares BCD decimals by unpacking a TBcd into a sign and two digit
 * strings, working on the strings, and packing the result back. Digits are stored two per byte,
 * high nibble first. The top bit of SignSpecialPlaces is the sign, and its low six bits count the
 * fraction digits, which are the last of the Precision digits.
 */
#include "datacore/fmt_bcd.h"

#include <algorithm>
#include <cctype>

namespace zel {
namespace {

// A decimal as sign, integer digits and fraction digits (no leading/trailing zero trimming).
struct Digits {
  bool Negative = false;
  std::string Integer, Fraction;
};

Digits Unpack(const TBcd& v) {
  Digits d;
  d.Negative = (v.SignSpecialPlaces & 0x80) != 0;
  const int places = v.SignSpecialPlaces & 0x3F;
  std::string all;
  for (int i = 0; i < v.Precision && i < 64; ++i) {
    const std::uint8_t byte = v.Fraction[i / 2];
    all += static_cast<char>('0' + (i % 2 == 0 ? byte >> 4 : byte & 0x0F));
  }
  // Precision 5 with 2 places over the digits 12345 gives Integer "123" and Fraction "45".
  const std::size_t split =
      all.size() >= static_cast<std::size_t>(places) ? all.size() - places : 0;
  d.Integer = all.substr(0, split);
  d.Fraction = all.substr(split);
  return d;
}

bool Pack(Digits d, TBcd& out) {
  // Leading integer zeros are dropped, so "007.50" packs as precision 3 with 2 places; zero strips
  // to no digits and packs as precision 1.
  d.Integer.erase(0, std::min(d.Integer.find_first_not_of('0'), d.Integer.size()));
  const std::string all = d.Integer + d.Fraction;
  // When a limit is exceeded, Pack fails before out is touched.
  if (all.size() > 64 || d.Fraction.size() > 63) return false;
  out = TBcd{};
  out.Precision = static_cast<std::uint8_t>(all.empty() ? 1 : all.size());
  const bool zero = all.find_first_not_of('0') == std::string::npos;
  out.SignSpecialPlaces =
      static_cast<std::uint8_t>((d.Negative && !zero ? 0x80 : 0) | d.Fraction.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto digit = static_cast<std::uint8_t>(all[i] - '0');
    out.Fraction[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? digit << 4 : digit);
  }
  return true;
}

// Compares magnitudes of two unpacked values.
int CompareMagnitude(Digits a, Digits b) {
  // Integer parts compare by length after zero stripping, then digit by digit; fractions are
  // zero-padded to equal length, so 1.5 equals 1.50.
  auto strip = [](std::string& s) { s.erase(0, std::min(s.find_first_not_of('0'), s.size())); };
  strip(a.Integer);
  strip(b.Integer);
  if (a.Integer.size() != b.Integer.size()) return a.Integer.size() < b.Integer.size() ? -1 : 1;
  if (int c = a.Integer.compare(b.Integer); c != 0) return c < 0 ? -1 : 1;
  const std::size_t n = std::max(a.Fraction.size(), b.Fraction.size());
  a.Fraction.resize(n, '0');
  b.Fraction.resize(n, '0');
  const int c = a.Fraction.compare(b.Fraction);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool IsZero(const Digits& d) {
  return d.Integer.find_first_not_of('0') == std::string::npos &&
         d.Fraction.find_first_not_of('0') == std::string::npos;
}

}  // namespace

bool TryTextToBcd(std::string_view text, char decimal_separator, TBcd& out) {
  Digits d;
  std::size_t pos = 0;
  // One optional sign is allowed, then only digits and one separator, with at least one digit, so
  // "-" or "." alone fails.
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) d.Negative = text[pos++] == '-';
  bool point = false, any = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      (point ? d.Fraction : d.Integer) += c;
      any = true;
    } else if (c == decimal_separator && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return any && Pack(d, out);
}

bool NormalizeBcd(const TBcd& in, int precision, int places, TBcd& out) {
  Digits d = Unpack(in);
  if (places < 0) places = 0;
  if (d.Fraction.size() > static_cast<std::size_t>(places)) {
    // Rounding is half up on the first dropped digit alone: 1.2450 to one place gives 1.2, and to
    // two places gives 1.25.
    const bool round_up = d.Fraction[static_cast<std::size_t>(places)] >= '5';
    d.Fraction.resize(static_cast<std::size_t>(places));
    if (round_up) {
      // The leading 0 takes a carry: 9.96 to one place gives "099", which becomes "100", split
      // into Integer "10" and Fraction "0".
      std::string all = "0" + d.Integer + d.Fraction;
      for (std::size_t i = all.size(); i-- > 0;) {
        if (all[i] == '9') {
          all[i] = '0';
        } else {
          ++all[i];
          break;
        }
      }
      d.Integer = all.substr(0, all.size() - d.Fraction.size());
      d.Fraction = all.substr(all.size() - d.Fraction.size());
    }
  }
  d.Fraction.resize(static_cast<std::size_t>(places), '0');
  d.Integer.erase(0, std::min(d.Integer.find_first_not_of('0'), d.Integer.size()));
  // With precision 4 and 2 places, 99.995 rounds to 100.00, which has three integer digits and
  // fails.
  if (static_cast<int>(d.Integer.size()) > precision - places) return false;
  return Pack(d, out);
}

std::string BcdToText(const TBcd& value) {
  Digits d = Unpack(value);
  d.Integer.erase(0, std::min(d.Integer.find_first_not_of('0'), d.Integer.size()));
  // A zero with the sign bit prints without a minus, and an empty integer part prints as "0".
  std::string text = (d.Negative && !IsZero(d)) ? "-" : "";
  text += d.Integer.empty() ? "0" : d.Integer;
  if (!d.Fraction.empty()) text += "." + d.Fraction;
  return text;
}

int CompareBcd(const TBcd& a, const TBcd& b) {
  const Digits da = Unpack(a), db = Unpack(b);
  const bool na = da.Negative && !IsZero(da), nb = db.Negative && !IsZero(db);
  // Negative zero counts as zero, so -0.0 equals 0.00; between two negatives the magnitude order
  // is reversed.
  if (na != nb) return na ? -1 : 1;
  const int magnitude = CompareMagnitude(da, db);
  return na ? -magnitude : magnitude;
}

}  // namespace zel
