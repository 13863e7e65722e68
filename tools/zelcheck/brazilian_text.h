// Numbers, money, dates and times written as a Brazilian reader expects them (pt-BR, through ICU):
// "R$ 1.015.990,00", "1.234,5", "04/11/2026", "17:45", axis labels such as "3 mi" or "500 mil".
// Texts are UTF-8 (the money sign is followed by a no-break space, as ICU writes it), for pages
// and reports, never for machine-readable output. Day-count values (platform/day_count.h) are
// wall-clock values: they are formatted as they stand, without any time-zone shift. A formatter
// that ICU cannot build gives the plain decimal text instead of failing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/day_count.h"

namespace zelcheck {

std::string BrazilianMoney(double value);               // "R$ 1.015.990,00"
std::string BrazilianNumber(double value, int places);  // "1.015.990,00" with `places` decimals
std::string BrazilianQuantity(double value);            // up to three decimals: "1.500", "12,5"
std::string BrazilianCount(std::int64_t value);         // "20.000"
std::string BrazilianCompact(double value);             // "3 mi", "500 mil", "950"
std::string BrazilianDate(zel::TDateTime value);        // "04/11/2026"
std::string BrazilianDayMonth(zel::TDateTime value);    // "04/11"
std::string BrazilianTime(zel::TDateTime value);        // "17:45:03"
std::string BrazilianDateTime(zel::TDateTime value);    // "04/11/2026 17:45"

}  // namespace zelcheck
