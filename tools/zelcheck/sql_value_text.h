// The texts zelcheck sql --decoded prints for values read back from the record buffer, in the
// forms the server itself writes them. Pure functions, no locale.
#pragma once

#include <string>
#include <string_view>

namespace zelcheck {

// The shortest text that reads back as the same double, laid out as the server writes doubles:
// plain digits unless the number is below 1e-15 or would need zeros padded from 1e15 on; then
// mantissa and exponent ("1e-16", "1.5e15").
std::string FloatText(double value);

// A signed duration in days as [-]H:MM:SS (hours may exceed 24).
std::string DurationText(double days);

}  // namespace zelcheck
