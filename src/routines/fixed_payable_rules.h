// Pure rules of the monthly fixed payables: which supplier qualifies and when its payable is due.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/day_count.h"

namespace zel {

// A supplier qualifies when its amount is not zero (negative amounts qualify) and its due day is
// not null.
bool SupplierQualifies(double valor, bool diavenc_is_null);

// The reference date text: the reference date in the short date form, "01/06/2024".
std::string ReferenceDateText(TDateTime reference_date);

// The due date of a payable: the date read from `diavenc` followed by characters 3 to 10 of the
// reference date text (its "/MM/YYYY" tail), in day/month/year form. Nothing when that text is not
// a date (an empty or non-numeric day, a day the month does not have).
std::optional<TDateTime> DueDate(std::string_view diavenc, std::string_view reference_date_text);

// Reads a date in the regional day/month/year form: three numbers (day and month of one or two
// digits, a four-digit year) joined by the date separator, blanks allowed around each number.
std::optional<TDateTime> TextToDate(std::string_view text);

// The error shown when a supplier's due day gives no date (system text).
std::string BadDueDayMessage(std::string_view supplier_code, std::string_view supplier_name,
                             std::string_view diavenc, std::string_view reference_date_text);

}  // namespace zel
