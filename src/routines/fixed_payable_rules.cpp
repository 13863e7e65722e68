/*
 * Pure rules of the monthly fixed payables: whether a supplier qualifies, the reference date as
 * text, and a due date built from a supplier's due day plus the month and year of that text.
 * DueDate joins the two texts and hands the result to TextToDate, which does the checking. When
 * DueDate gives nothing, the routine throws the text that BadDueDayMessage builds.
 */
#include "routines/fixed_payable_rules.h"

#include "platform/ansi_text.h"
#include "platform/regional_settings.h"

namespace zel {

bool SupplierQualifies(double valor, bool diavenc_is_null) {
  return valor != 0 && !diavenc_is_null;
}

std::string ReferenceDateText(TDateTime reference_date) { return FormatDate(reference_date); }

std::optional<TDateTime> DueDate(std::string_view diavenc, std::string_view reference_date_text) {
  // Characters 3 to 10 (1-based) of the reference text.
  const std::string_view tail =
      reference_date_text.size() > 2 ? reference_date_text.substr(2, 8) : std::string_view();
  return TextToDate(std::string(diavenc) + std::string(tail));
}

std::optional<TDateTime> TextToDate(std::string_view text) {
  size_t pos = 0;
  auto skip_blanks = [&] {
    while (pos < text.size() && text[pos] == ' ') ++pos;
  };
  // Reads at most max_digits digits and skips blanks on both sides. With "123/06/2024" the day
  // reads 12, then '3' is not the separator, so there is no date.
  auto number = [&](size_t max_digits, int& value) {
    skip_blanks();
    size_t digits = 0;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < max_digits) {
      value = value * 10 + (text[pos++] - '0');
      ++digits;
    }
    skip_blanks();
    return digits > 0;
  };
  const char separator = Regional().DateSeparator;
  int day = 0, month = 0, year = 0;
  if (!number(2, day) || pos >= text.size() || text[pos++] != separator) return std::nullopt;
  if (!number(2, month) || pos >= text.size() || text[pos++] != separator) return std::nullopt;
  // The year may have one to four digits, and it must end the text: anything left over rejects it.
  if (!number(4, year) || pos != text.size()) return std::nullopt;
  TDateTime value = 0;
  if (!TryEncodeDate(year, month, day, value)) return std::nullopt;
  return value;
}

std::string BadDueDayMessage(std::string_view supplier_code, std::string_view supplier_name,
                             std::string_view diavenc, std::string_view reference_date_text) {
  // substr(3) drops the day and its separator, so "01/06/2024" shows as "06/2024".
  return Ansi("Dia de vencimento inválido no fornecedor ") + std::string(supplier_code) + " - " +
         std::string(supplier_name) + " (diavenc '" + std::string(diavenc) + "' em " +
         std::string(reference_date_text.size() > 2 ? reference_date_text.substr(3)
                                                    : reference_date_text) +
         Ansi("): nenhuma conta fixa do mês foi lançada");
}

}  // namespace zel
