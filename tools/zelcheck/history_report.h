// zelcheck history's output: the day lines of the stock history (history_days.h) and the two
// product lists (history_products.h), printed as tables (tab-separated with a header line, or
// aligned for a terminal) or as a self-contained HTML page for the store owner. The tables'
// figures have two decimals and a point whatever the locale, their dates are ISO and a value that
// does not exist (the figures of a day without a closing) is an empty cell (machine-readable); the
// page writes them the Brazilian way.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "history_days.h"
#include "history_products.h"

namespace zelcheck {

struct HistoryReport {
  std::vector<HistoryLine> Lines;  // oldest first, every day of the period
  ProductLists Lists;
  std::int64_t Selected = 0;  // products the store's selection holds now; 0 when unknown
};

inline constexpr size_t kHistoryColumns = 11;
using HistoryCells = std::array<std::string, kHistoryColumns>;

// The header names: date, branch, rows, products, copies, quantity, cost_value, sale_value, first,
// last, note.
const HistoryCells& HistoryHeader();
// One line's cells. The note lists, separated by ", ": "no closing", "copy unfinished" (the copy
// of the day did not conclude), "fewer products" (than the store's selection holds now),
// "duplicates" (figures count each product once).
HistoryCells HistoryLineCells(const HistoryLine& line);

// Writes the day table and, after an empty line, the product lists (header: list, count, closings,
// product, description, quantity; one line per listed product, or one without a product when the
// list is empty): `batch` gives tab-separated lines, otherwise the columns are padded to line up
// (numbers to the right).
void PrintHistoryTables(std::FILE* out, const HistoryReport& report, bool batch);

// What the page says at its top: the store's name (`Nome` of the configuracao row; empty when it
// could not be read) and when the page was made. Texts are UTF-8, escaped by the page.
struct HistoryPageHeading {
  std::string StoreName;
  zel::TDateTime MadeAt = 0;
};

// The HTML page for the store owner, in Brazilian Portuguese with Brazilian figures and dates.
std::string HistoryPage(const HistoryReport& report, const HistoryPageHeading& heading);

}  // namespace zelcheck
