// zelcheck history's output: the day lines of the stock history (routines/stock_history.h) as text
// cells, printed as a table (tab-separated with a header line, or aligned for a terminal) or as a
// self-contained HTML page with charts for the store owner. The table's figures have two decimals
// and a point whatever the locale, and its dates are ISO (machine-readable); the page writes them
// the Brazilian way.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "routines/stock_history.h"

namespace zelcheck {

inline constexpr size_t kHistoryColumns = 11;
using HistoryCells = std::array<std::string, kHistoryColumns>;

// The header names: date, branch, rows, products, copies, quantity, cost_value, sale_value, first,
// last, note.
const HistoryCells& HistoryHeader();
// One line's cells; a day without rows has zero counts and sums and empty branch and times.
HistoryCells HistoryLineCells(const zel::StockHistoryDay& day);

// Writes the table: `batch` gives the header and tab-separated lines, otherwise the columns are
// padded to line up (numbers to the right).
void PrintHistoryTable(std::FILE* out, const std::vector<zel::StockHistoryDay>& days, bool batch);

// What the page says at its top: which store table it shows, the store's name (`Nome` of the
// configuracao row; empty when it could not be read) and when the page was made. Texts are
// UTF-8, escaped by the page.
struct HistoryPageHeading {
  std::string Where;
  std::string StoreName;
  zel::TDateTime MadeAt = 0;
};

// The HTML page for the store owner, in Brazilian Portuguese with Brazilian figures and dates.
std::string HistoryPage(const std::vector<zel::StockHistoryDay>& days,
                        const HistoryPageHeading& heading);

}  // namespace zelcheck
