#include <algorithm>

#include "history_report.h"
#include "platform/number_text.h"
#include "routines/bookkeeping_texts.h"

namespace zelcheck {

namespace {

std::string Clock(zel::TDateTime time) {
  const zel::ClockTime t = zel::DecodeTime(time);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
  return text;
}

bool IsTextColumn(size_t column) { return column == 0 || column >= 8; }

}  // namespace

const HistoryCells& HistoryHeader() {
  static const HistoryCells header = {"date",   "branch",   "rows",       "products",
                                      "copies", "quantity", "cost_value", "sale_value",
                                      "first",  "last",     "note"};
  return header;
}

HistoryCells HistoryLineCells(const zel::StockHistoryDay& day) {
  // codigofilial is a single-precision column: seven significant digits give back what was stored.
  const std::string branch = day.HasBranch ? zel::FloatToText(day.Branch, '.', 7) : "";
  const char* note = !day.Closed ? "no closing" : day.Duplicates() ? "duplicates" : "";
  return {zel::IsoDateText(day.Date),
          day.Closed ? branch : "",
          std::to_string(day.Rows),
          std::to_string(day.Products),
          std::to_string(day.Copies),
          zel::FloatToFixedText(day.Quantity, 2),
          zel::FloatToFixedText(day.CostValue, 2),
          zel::FloatToFixedText(day.SaleValue, 2),
          day.HasTimes ? Clock(day.First) : "",
          day.HasTimes ? Clock(day.Last) : "",
          note};
}

void PrintHistoryTable(std::FILE* out, const std::vector<zel::StockHistoryDay>& days, bool batch) {
  std::vector<HistoryCells> lines{HistoryHeader()};
  for (const auto& day : days) lines.push_back(HistoryLineCells(day));
  std::array<size_t, kHistoryColumns> width{};
  for (const auto& cells : lines)
    for (size_t c = 0; c < kHistoryColumns; ++c) width[c] = std::max(width[c], cells[c].size());
  for (const auto& cells : lines) {
    std::string line;
    for (size_t c = 0; c < kHistoryColumns; ++c) {
      if (batch) {
        if (c > 0) line += '\t';
        line += cells[c];
        continue;
      }
      if (c > 0) line += "  ";
      const std::string pad(width[c] - cells[c].size(), ' ');
      line += IsTextColumn(c) ? cells[c] + pad : pad + cells[c];
    }
    if (!batch) line.erase(line.find_last_not_of(' ') + 1);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
  }
}

}  // namespace zelcheck
