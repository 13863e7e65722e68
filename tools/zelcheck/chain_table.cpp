// zelcheck chain's lines: the order of the stores, the words of their situation, the tab-separated
// lines for scripts and the aligned table for the terminal (Brazilian figures and dates).
#include <algorithm>
#include <cmath>

#include "brazilian_text.h"
#include "chain_report.h"
#include "platform/ansi_text.h"
#include "platform/control_bytes.h"
#include "platform/number_text.h"

namespace zelcheck {
namespace {

// A text from a server or the stores file as one cell (batch or terminal): UTF-8, tabs and line
// breaks as blanks, no other control byte (it may carry escape sequences for the terminal).
std::string BatchCell(const std::string& ansi) {
  std::string text = zel::AnsiToUtf8(ansi);
  // Tabs and line breaks become blanks before the control-byte strip, so the words they separated
  // stay apart and a cell can never split a tab-separated line or a table row.
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return zel::WithoutControlBytes(text);
}

// The sort key of OrderChainStores: unreachable stores first, then those without a closing, then
// closed ones. The final return covers a value outside the three enumerators by placing it with
// the closed stores.
int Rank(ChainSituation situation) {
  switch (situation) {
    case ChainSituation::Unreachable: return 0;
    case ChainSituation::NotClosed: return 1;
    case ChainSituation::Closed: return 2;
  }
  return 2;
}

// The width a terminal gives a UTF-8 text: one column per character.
std::size_t Columns(const std::string& text) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "Situação" is
  // 10 bytes but 8 columns, because ç and ã take two bytes each.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The em dash is three bytes but one column, so width and padding must use Columns, not size().
constexpr const char* kNoFigure = "\xE2\x80\x94";  // "—"

}  // namespace

std::optional<double> ChainStoreReport::Change() const {
  // There is no change when either closing is missing or the previous cost rounds to zero cents,
  // which avoids a division by nearly zero. For example, a previous cost of 200 and a last cost of
  // 250 give (250-200)/200*100 = 25.
  if (!Last || !Previous || std::fabs(Previous->Cost) < 0.005) return std::nullopt;
  return (Last->Cost - Previous->Cost) / std::fabs(Previous->Cost) * 100;
}

std::size_t ChainReport::ClosedCount() const {
  return static_cast<std::size_t>(std::count_if(Stores.begin(), Stores.end(), [](const auto& s) {
    return s.Situation == ChainSituation::Closed;
  }));
}

void OrderChainStores(std::vector<ChainStoreReport>& stores) {
  // The sort is stable, so stores with the same rank and the same byte-wise name keep the order
  // they arrived in.
  std::stable_sort(stores.begin(), stores.end(), [](const auto& a, const auto& b) {
    if (Rank(a.Situation) != Rank(b.Situation)) return Rank(a.Situation) < Rank(b.Situation);
    return a.Name < b.Name;
  });
}

// These are unaccented words for the batch lines. ChainSituationText gives the accented forms for
// the terminal table.
const char* ChainSituationWord(ChainSituation situation) {
  switch (situation) {
    case ChainSituation::Closed: return "fechou";
    case ChainSituation::NotClosed: return "sem fechamento";
    case ChainSituation::Unreachable: return "inacessivel";
  }
  return "";
}

std::string ChainSituationText(const ChainStoreReport& store) {
  if (store.Situation == ChainSituation::Unreachable) return "inacessível";
  // An incomplete reference closing overrides the situation word for every reachable store, closed
  // or not.
  if (store.ReferenceIncomplete) return "fechamento incompleto";
  return ChainSituationWord(store.Situation);
}

std::string ChainModeText(const std::string& mode) {
  if (mode == "automatico") return "automático";
  // Any other mode gives an empty text, which the table shows as a dash.
  return mode == "manual" ? "manual" : "";
}

std::string ChainMailSubject(const ChainReport& report) {
  // For example, 3 closed out of 5 stores gives "... 3 de 5 lojas fecharam". With exactly one
  // store, the singular "loja fechou" is used.
  return "Rede: fechamento de " + BrazilianDate(report.Reference) + ", " +
         std::to_string(report.ClosedCount()) + " de " + std::to_string(report.Stores.size()) +
         (report.Stores.size() == 1 ? " loja fechou" : " lojas fecharam");
}

void PrintChainBatch(std::FILE* out, const ChainReport& report) {
  std::string text =
      "loja\tsituacao\tdata\thora\tmodo\tprodutos\tcusto\tvenda\tvariacao\tsem_estoque\tparados\t"
      "causa\n";
  for (const ChainStoreReport& s : report.Stores) {
    const bool read = s.Situation != ChainSituation::Unreachable;
    // Every row has the header's 12 cells: name and situation, seven closing cells (or seven
    // blanks), then out-of-stock, not-moving and cause.
    std::vector<std::string> cells = {BatchCell(s.Name), ChainSituationWord(s.Situation)};
    if (s.Last) {
      cells.push_back(zel::IsoDateText(s.Last->Date));
      // Drops the first 11 characters of the ISO date-time text, the length of a YYYY-MM-DD date
      // plus one separator.
      cells.push_back(s.Last->HasTime ? zel::IsoDateTimeText(s.Last->LastTime).substr(11) : "");
      cells.push_back(BatchCell(s.Last->Mode));
      cells.push_back(std::to_string(s.Last->Products));
      cells.push_back(zel::FloatToFixedText(s.Last->Cost, 2));
      cells.push_back(zel::FloatToFixedText(s.Last->Sale, 2));
      const auto change = s.Change();
      cells.push_back(change ? zel::FloatToFixedText(*change, 2) : "");
    } else {
      cells.insert(cells.end(), 7, "");
    }
    // Unreachable stores leave their counts empty, and only they fill the cause.
    cells.push_back(read ? std::to_string(s.OutOfStock) : "");
    cells.push_back(read ? std::to_string(s.NotMoving) : "");
    cells.push_back(read ? "" : BatchCell(s.Cause));
    for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? "\t" : "") + cells[i];
    text += "\n";
  }
  // The whole text goes out in a single write.
  std::fwrite(text.data(), 1, text.size(), out);
}

void PrintChainTable(std::FILE* out, const ChainReport& report) {
  const std::vector<std::string> head = {
      "Loja",        "Situação",        "Último fechamento", "Modo",
      "Produtos",    "Estoque a custo", "Estoque a venda",   "Variação",
      "Sem estoque", "Parados"};
  // Marks the last six columns as figures, which are right-aligned. The other columns are
  // left-aligned.
  const std::vector<bool> figure = {false, false, false, false, true, true, true, true, true, true};
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> notes;  // under each row: the cause of an unreachable store
  // The totals add only closed stores that have a last closing, as the footer says.
  double cost = 0, sale = 0;
  for (const ChainStoreReport& s : report.Stores) {
    const bool read = s.Situation != ChainSituation::Unreachable;
    std::vector<std::string> row = {BatchCell(s.Name), ChainSituationText(s)};
    if (s.Last) {
      row.push_back(BrazilianDate(s.Last->Date) +
                    (s.Last->HasTime ? " " + BrazilianTime(s.Last->LastTime) : ""));
      const std::string mode = ChainModeText(s.Last->Mode);
      row.push_back(mode.empty() ? kNoFigure : mode);
      row.push_back(BrazilianCount(s.Last->Products));
      row.push_back(BrazilianMoney(s.Last->Cost));
      row.push_back(BrazilianMoney(s.Last->Sale));
      const auto change = s.Change();
      row.push_back(change ? BrazilianNumber(*change, 1) + "%" : kNoFigure);
      if (s.Situation == ChainSituation::Closed) cost += s.Last->Cost, sale += s.Last->Sale;
    } else {
      // A reachable store with no closing shows "nenhum" in the date column. The five dashes cover
      // mode, products, cost, sale and variation, keeping ten cells per row.
      row.push_back(read ? "nenhum" : kNoFigure);
      row.insert(row.end(), 5, kNoFigure);
    }
    row.push_back(read ? BrazilianCount(s.OutOfStock) : kNoFigure);
    row.push_back(read ? BrazilianCount(s.NotMoving) : kNoFigure);
    rows.push_back(std::move(row));
    // The notes run parallel to the rows, one per row, and stay empty for reachable stores so no
    // line is printed under them.
    notes.push_back(read ? std::string()
                         : "  " + BatchCell(s.Cause) + " (" + BatchCell(s.Error) + ")");
  }
  // Each width is the largest column count of the header and of every row's cell, so the padding
  // below is never negative.
  std::vector<std::size_t> width(head.size());
  for (std::size_t c = 0; c < head.size(); ++c) {
    width[c] = Columns(head[c]);
    for (const auto& row : rows) width[c] = std::max(width[c], Columns(row[c]));
  }
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const std::string pad(width[c] - Columns(cells[c]), ' ');
      if (c) text += "  ";
      // The last cell is not padded when left-aligned, and trailing blanks from empty
      // right-aligned cells are trimmed next.
      text += figure[c] ? pad + cells[c] : cells[c] + (c + 1 < cells.size() ? pad : "");
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text + "\n";
  };
  // The header counts every store, including unreachable ones, in the "de N" total.
  std::string text = "Fechamento de " + BrazilianDate(report.Reference) + ": " +
                     std::to_string(report.ClosedCount()) + " de " +
                     std::to_string(report.Stores.size()) + " lojas fecharam\n" + line(head);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    text += line(rows[i]);
    if (!notes[i].empty()) text += notes[i] + "\n";
  }
  text += "Total das lojas que fecharam: " + BrazilianMoney(cost) + " a custo, " +
          BrazilianMoney(sale) + " a venda\n";
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace zelcheck
