// Rounding through fixed-point text, as the usage registration does it.
//
// RoundToDecimals formats the value as "%10.<decimals>f" would (at least 10 characters, blanks on
// the left, the regional decimal separator; halfway cases round as the shortest exact decimal
// expansion says, i.e. correctly rounded) and reads that text back. RoundToInt rounds to 0 decimals
// and reads the shortest decimal text of the result as a 32-bit integer; a result out of that range
// or written with an exponent raises zel::Exception "'<text>' is not a valid integer value".
#pragma once

#include <cstdint>
#include <string>

namespace zel {

// The "%10.<decimals>f" text of `value` with the regional decimal separator (decimals 0..30).
std::string FixedPointText(int decimals, double value);
double RoundToDecimals(int decimals, double value);
int32_t RoundToInt(double value);

}  // namespace zel
