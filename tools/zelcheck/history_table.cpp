/*
 * Turns a HistoryReport into text tables. HistoryLineCells builds a day's eleven cells and AddList
 * adds one row per listed product. Print first measures each column's widest cell, then writes
 * every row either tab-separated or padded. PrintHistoryTables prints the day table, a blank line,
 * then the lists table; its callbacks choose which columns are aligned to the left.
 */
#include <algorithm>

#include "history_report.h"
#include "platform/ansi_text.h"
#include "platform/number_text.h"
#include "routines/bookkeeping_texts.h"

namespace zelcheck {

namespace {

using Table = std::vector<std::vector<std::string>>;

std::string Clock(zel::TDateTime time) {
  const zel::ClockTime t = zel::DecodeTime(time);
  char text[16];
  // Sixteen bytes hold "HH:MM:SS" and its terminator.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
  return text;
}

// A stored text as one cell: UTF-8, with no tab or line break of its own.
std::string Cell(const std::string& ansi) {
  std::string text = zel::AnsiToUtf8(ansi);
  // Bytes below 0x20 and DEL become spaces so a description cannot split a tab-separated line;
  // UTF-8 sequence bytes are all 0x80 or above and pass unchanged.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

// codigofilial is a single-precision column: seven significant digits give back what was stored.
std::string Code(double value) { return zel::FloatToText(value, '.', 7); }

// Writes `table`: tab-separated, or padded to line up with the columns `text` on the left.
void Print(std::FILE* out, const Table& table, bool batch, bool (*text)(size_t column)) {
  std::vector<size_t> width;
  for (const auto& cells : table) {
    // Rows may differ in length, so the width vector grows to the longest row seen.
    width.resize(std::max(width.size(), cells.size()));
    for (size_t c = 0; c < cells.size(); ++c) width[c] = std::max(width[c], cells[c].size());
  }
  for (const auto& cells : table) {
    std::string line;
    for (size_t c = 0; c < cells.size(); ++c) {
      if (batch) {
        line += (c > 0 ? "\t" : "") + cells[c];
        continue;
      }
      if (c > 0) line += "  ";
      // With a column width of 5 and the cell "12", the pad is three spaces, giving "   12" for a
      // number column or "12   " for a text one.
      const std::string pad(width[c] - cells[c].size(), ' ');
      line += text(c) ? cells[c] + pad : pad + cells[c];
    }
    // Drops the padding after the last left-aligned cell; a line of only spaces becomes empty.
    if (!batch) line.erase(line.find_last_not_of(' ') + 1);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
  }
}

void AddList(Table& table, const char* name, const ProductList& list, int closings) {
  const std::string count = std::to_string(list.Count), covered = std::to_string(closings);
  // An empty list still gets one row, so its count and closings are printed.
  if (list.Products.empty()) table.push_back({name, count, covered, "", "", ""});
  for (const ListedProduct& p : list.Products)
    table.push_back({name, count, covered, p.HasCode ? Code(p.Code) : "", Cell(p.Description),
                     zel::FloatToFixedText(p.Quantity, 2)});
}

}  // namespace

const HistoryCells& HistoryHeader() {
  static const HistoryCells header = {"date",   "branch",   "rows",       "products",
                                      "copies", "quantity", "cost_value", "sale_value",
                                      "first",  "last",     "note"};
  return header;
}

HistoryCells HistoryLineCells(const HistoryLine& line) {
  const zel::StockHistoryDay& day = line.Day;
  std::string note;
  const auto add = [&note](const char* text) {
    note += (note.empty() ? "" : ", ") + std::string(text);
  };
  if (!day.Closed) add("no closing");
  if (line.CopyUnfinished) add("copy unfinished");
  if (line.FewerProducts()) add("fewer products");
  if (day.Duplicates()) add("duplicates");
  // A day without a closing leaves its row, product, copy and value cells blank instead of showing
  // zeros.
  const auto figure = [&day](const std::string& text) { return day.Closed ? text : ""; };
  return {zel::IsoDateText(day.Date),
          day.HasBranch ? Code(day.Branch) : "",
          figure(std::to_string(day.Rows)),
          figure(std::to_string(day.Products)),
          figure(std::to_string(day.Copies)),
          figure(zel::FloatToFixedText(day.Quantity, 2)),
          figure(zel::FloatToFixedText(day.CostValue, 2)),
          figure(zel::FloatToFixedText(day.SaleValue, 2)),
          day.HasTimes ? Clock(day.First) : "",
          day.HasTimes ? Clock(day.Last) : "",
          note};
}

void PrintHistoryTables(std::FILE* out, const HistoryReport& report, bool batch) {
  const HistoryCells& header = HistoryHeader();
  Table days{{header.begin(), header.end()}};
  for (const HistoryLine& line : report.Lines) {
    const HistoryCells cells = HistoryLineCells(line);
    days.push_back({cells.begin(), cells.end()});
  }
  // Columns 0 and 8 to 10 (date, first, last, note) are left-aligned; every other column is
  // right-aligned.
  Print(out, days, batch, [](size_t c) { return c == 0 || c >= 8; });
  std::fputc('\n', out);
  Table lists{{"list", "count", "closings", "product", "description", "quantity"}};
  // The out-of-stock list covers one closing when a last closing was read, otherwise none.
  AddList(lists, "out_of_stock", report.Lists.OutOfStock, report.Lists.HasLastClosing ? 1 : 0);
  AddList(lists, "not_moving", report.Lists.Still, report.Lists.StillClosings);
  Print(out, lists, batch, [](size_t c) { return c == 0 || c == 4; });
}

}  // namespace zelcheck
