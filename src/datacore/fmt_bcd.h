// TBcd: the 34-byte binary-coded decimal value of dtFMTBCD fields: a precision byte (total digits),
// a sign-and-places byte (bit 7 = negative, low 6 bits = digits after the point) and 32 bytes
// holding up to 64 digits, two per byte, high nibble first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

struct TBcd {
  std::uint8_t Precision = 0;
  std::uint8_t SignSpecialPlaces = 0;
  std::uint8_t Fraction[32] = {};
};
static_assert(sizeof(TBcd) == 34);

// Reads an optional sign, digits and at most one `decimal_separator`; false for any other text or
// for more than 64 digits.
bool TryTextToBcd(std::string_view text, char decimal_separator, TBcd& out);
// Rounds (half away from zero) to `places` digits after the point; false when the integer digits do
// not fit in `precision` - `places`.
bool NormalizeBcd(const TBcd& in, int precision, int places, TBcd& out);
// The value as text with "." as the separator ("-12.50").
std::string BcdToText(const TBcd& value);
int CompareBcd(const TBcd& a, const TBcd& b);

}  // namespace zel
