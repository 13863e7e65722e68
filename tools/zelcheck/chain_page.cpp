// zelcheck chain's page for the owner: the chain's totals, one line per store (those that did not
// close or could not be read first), and per store a chart of its stock value at cost by day over
// the last kChainChartDays days (a day without a complete closing is a hatched band with a cross,
// so a missed day shows in print and without colour) and its lists of products out of stock and
// not moving (the first kChainListLimit of each, with the count). One file: inline style and SVG,
// nothing fetched; it narrows to a phone's width and prints.
#include <algorithm>
#include <cmath>
#include <map>

#include "brazilian_text.h"
#include "chain_report.h"
#include "html_text.h"
#include "platform/ansi_text.h"
#include "platform/number_text.h"

namespace zelcheck {
namespace {

// Chart geometry in SVG user units: the plot runs from x = kChartLeft to kChartWidth - 10 and from
// y = kChartTop down to kChartTop + kChartHeight, which leaves the left margin for the value
// labels and room below for the day labels.
constexpr double kChartWidth = 600, kChartHeight = 150, kChartLeft = 70, kChartTop = 10;
// Written in any cell that has no value, such as a store with no closing, an empty mode or no
// change to show.
constexpr const char* kNone = "\xE2\x80\x94";  // "—"

// Text for the page: Windows-1252 made UTF-8, markup characters escaped.
std::string PageText(const std::string& ansi) { return HtmlEscaped(zel::AnsiToUtf8(ansi)); }

// Every SVG coordinate is written with one decimal, so the markup stays short and does not depend
// on the locale.
std::string Coord(double value) { return zel::FloatToFixedText(value, 1); }

// The store's value at cost for each day of the chart, oldest first; nothing on a missed day.
std::string StoreValueChart(const ChainStoreReport& store, zel::TDateTime reference,
                            std::size_t index) {
  // Only complete days enter the map, so a day that has rows but no complete closing is drawn as
  // missed, the same as a day with no rows.
  std::map<zel::TDateTime, double> values;
  for (const ChainDay& day : store.Days)
    if (day.Complete) values[day.Date] = day.Cost;
  // The scale's top is the highest value inside the chart's window only, which is the
  // kChainChartDays days ending on the reference day, so an older peak does not flatten the line.
  double high = 0;
  for (const auto& [date, value] : values)
    if (date > reference - kChainChartDays) high = std::max(high, value);
  // With no positive value in the window, 1 keeps the division below finite and every point sits
  // on the base line.
  if (high <= 0) high = 1;
  // Each day gets an equal slot out of the 520 units between the left margin and the right edge
  // (600 - 70 - 10).
  const double step = (kChartWidth - kChartLeft - 10) / kChainChartDays;
  const double bottom = kChartTop + kChartHeight;
  std::string svg = "<svg class=\"grafico\" id=\"grafico-" + std::to_string(index) +
                    "\" viewBox=\"0 0 " + Coord(kChartWidth) + " " + Coord(bottom + 24) +
                    "\" role=\"img\" aria-label=\"Valor do estoque a custo por dia\">";
  svg += "<line class=\"base\" x1=\"" + Coord(kChartLeft) + "\" y1=\"" + Coord(bottom) +
         "\" x2=\"" + Coord(kChartWidth - 10) + "\" y2=\"" + Coord(bottom) + "\"/>";
  svg += "<text class=\"eixo\" x=\"" + Coord(kChartLeft - 6) + "\" y=\"" + Coord(kChartTop + 10) +
         "\" text-anchor=\"end\">" + BrazilianCompact(high) + "</text>";
  svg += "<text class=\"eixo\" x=\"" + Coord(kChartLeft - 6) + "\" y=\"" + Coord(bottom) +
         "\" text-anchor=\"end\">0</text>";
  std::string points;
  for (int i = 0; i < kChainChartDays; ++i) {
    // i = 0 is the oldest day of the window and i = kChainChartDays - 1 is the reference day
    // itself; x is the centre of that day's slot.
    const zel::TDateTime date = reference - (kChainChartDays - 1 - i);
    const double x = kChartLeft + (i + 0.5) * step;
    const auto found = values.find(date);
    // A missed day fills its whole slot with a band and puts a cross at the base. The line drawn
    // so far is flushed and restarted, so no segment crosses the gap.
    if (found == values.end()) {
      svg += "<rect class=\"falta\" x=\"" + Coord(x - step / 2) + "\" y=\"" + Coord(kChartTop) +
             "\" width=\"" + Coord(step) + "\" height=\"" + Coord(kChartHeight) + "\"><title>" +
             BrazilianDate(date) + ": sem fechamento</title></rect><text class=\"marca\" x=\"" +
             Coord(x) + "\" y=\"" + Coord(bottom - 3) + "\" text-anchor=\"middle\">&#215;</text>";
      if (!points.empty()) svg += "<polyline class=\"linha\" points=\"" + points + "\"/>";
      points.clear();
      continue;
    }
    // The value is scaled from the base up: a value equal to high reaches kChartTop. For example,
    // high 200000 and value 100000 give y = 160 - 0.5 * 150 = 85.
    const double y = bottom - found->second / high * kChartHeight;
    points += (points.empty() ? "" : " ") + Coord(x) + "," + Coord(y);
    svg += "<circle class=\"ponto\" cx=\"" + Coord(x) + "\" cy=\"" + Coord(y) +
           "\" r=\"2.5\"><title>" + BrazilianDate(date) + ": " + BrazilianMoney(found->second) +
           "</title></circle>";
  }
  // Flushes the run of points after the last missed day, or the whole line if no day was missed.
  if (!points.empty()) svg += "<polyline class=\"linha\" points=\"" + points + "\"/>";
  // Only three day labels are written (the first day, the middle day and the reference day), so
  // the labels do not overlap on a phone's width.
  for (int i : {0, kChainChartDays / 2, kChainChartDays - 1})
    svg += "<text class=\"eixo\" x=\"" + Coord(kChartLeft + (i + 0.5) * step) + "\" y=\"" +
           Coord(bottom + 18) + "\" text-anchor=\"middle\">" +
           BrazilianDayMonth(reference - (kChainChartDays - 1 - i)) + "</text>";
  return svg + "</svg>\n";
}

// `count` is the full count from the server, while `products` holds only the entries the server
// listed. When the list is shorter than the count, a note says only the first ones are shown; an
// empty list still shows its title and count.
std::string ProductList(const char* id, const std::string& title, std::int64_t count,
                        const std::vector<ChainProduct>& products) {
  std::string html = "<div class=\"lista\" id=\"" + std::string(id) + "\"><h3>" + title + ": " +
                     BrazilianCount(count) + "</h3>";
  if (count > static_cast<std::int64_t>(products.size()))
    html += "<p class=\"nota\">os primeiros " +
            BrazilianCount(static_cast<std::int64_t>(products.size())) + "</p>";
  if (!products.empty()) {
    html += "<ul>";
    for (const ChainProduct& p : products)
      html += "<li>" + PageText(p.Code) + " · " + PageText(p.Name) + " (" +
              BrazilianQuantity(p.Quantity) + ")</li>";
    html += "</ul>";
  }
  return html + "</div>";
}

// The row's class picks its tint from kChainStyle; any situation other than Closed or NotClosed is
// styled as unreachable. The link points to the section with the same index.
std::string StoreRow(const ChainStoreReport& s, std::size_t index) {
  const char* css = s.Situation == ChainSituation::Closed      ? "fechou"
                    : s.Situation == ChainSituation::NotClosed ? "sem-fechamento"
                                                               : "inacessivel";
  std::string row = "<tr class=\"" + std::string(css) + "\"><td><a href=\"#loja-" +
                    std::to_string(index) + "\">" + PageText(s.Name) + "</a></td><td>" +
                    ChainSituationText(s) + "</td>";
  // An unreachable store's cause spans the eight columns after name and situation, so every row
  // keeps the header's ten columns.
  if (s.Situation == ChainSituation::Unreachable)
    return row + "<td colspan=\"8\" class=\"causa\">" + PageText(s.Cause) + "</td></tr>\n";
  const auto cell = [](const std::string& text) {
    return "<td class=\"numero\">" + text + "</td>";
  };
  // Both branches write six cells here (date, mode and four figures), and the two counts follow,
  // so the columns stay aligned with the header.
  if (s.Last) {
    const std::string mode = ChainModeText(s.Last->Mode);
    // Change() may give nothing, for example when the store has no previous closing; the cell then
    // shows the dash instead of a percentage.
    const auto change = s.Change();
    row += "<td>" + BrazilianDate(s.Last->Date) +
           (s.Last->HasTime ? " " + BrazilianTime(s.Last->LastTime) : "") + "</td><td>" +
           (mode.empty() ? kNone : mode) + "</td>" + cell(BrazilianCount(s.Last->Products)) +
           cell(BrazilianMoney(s.Last->Cost)) + cell(BrazilianMoney(s.Last->Sale)) +
           cell(change ? BrazilianNumber(*change, 1) + "%" : kNone);
  } else {
    row += "<td>nenhum</td><td>" + std::string(kNone) + "</td>";
    for (int i = 0; i < 4; ++i) row += cell(kNone);
  }
  return row + cell(BrazilianCount(s.OutOfStock)) + cell(BrazilianCount(s.NotMoving)) + "</tr>\n";
}

// An unreachable store gets its cause and the server's error instead of the chart and lists. The
// same index ties the section to its row's link and to its chart and list ids.
std::string StoreSection(const ChainStoreReport& s, const ChainReport& report, std::size_t index) {
  const std::string number = std::to_string(index);
  std::string html = "<section class=\"loja\" id=\"loja-" + number + "\"><h2>" + PageText(s.Name) +
                     " · " + ChainSituationText(s) + "</h2>\n";
  if (s.Situation == ChainSituation::Unreachable)
    return html + "<p class=\"causa\">" + PageText(s.Cause) + "<br><small>" + PageText(s.Error) +
           "</small></p></section>\n";
  html += StoreValueChart(s, report.Reference, index);
  // Products that are not moving are only compared when there are at least two closings to
  // compare; with fewer, the title says so.
  const std::string not_moving_title =
      s.NotMovingClosings >= 2
          ? "Parados nos últimos " + std::to_string(s.NotMovingClosings) + " fechamentos"
          : std::string("Parados (menos de dois fechamentos para comparar)");
  html +=
      "<div class=\"listas\">" +
      ProductList(("sem-estoque-" + number).c_str(), "Sem estoque no último fechamento",
                  s.OutOfStock, s.OutOfStockList) +
      ProductList(("parados-" + number).c_str(), not_moving_title, s.NotMoving, s.NotMovingList) +
      "</div>";
  return html + "</section>\n";
}

// The class names here match those written by the functions above. The print rules keep colours,
// keep each store's section on one page and repeat the table header on every page.
constexpr const char* kChainStyle = R"(
body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 24px; color: #222; background: #fff; }
h1 { font-size: 24px; margin: 0 0 4px; } h2 { font-size: 18px; margin: 0 0 6px; }
h3 { font-size: 15px; margin: 8px 0 4px; }
p.resumo { margin: 4px 0 12px; line-height: 1.5; }
.tabela { overflow-x: auto; }
table { border-collapse: collapse; font-size: 13px; }
th, td { border: 1px solid #bbb; padding: 3px 6px; white-space: nowrap; }
th { background: #eee; text-align: left; } .numero { text-align: right; }
td.causa { white-space: normal; min-width: 260px; }
tr.sem-fechamento td { background: #fdf0dc; } tr.inacessivel td { background: #fbe5e5; }
section.loja { border-top: 2px solid #ccc; margin-top: 18px; padding-top: 10px; }
.grafico { width: 100%; max-width: 600px; display: block; }
.base { stroke: #666; stroke-width: 1; } .eixo { font-size: 12px; fill: #333; }
.linha { stroke: #1f5fa8; stroke-width: 2; fill: none; } .ponto { fill: #1f5fa8; }
.falta { fill: #fbe5e5; stroke: #c0392b; stroke-width: 0.5; stroke-dasharray: 2 2; }
.marca { fill: #c0392b; font-size: 12px; font-weight: bold; }
.listas { display: flex; flex-wrap: wrap; gap: 0 32px; }
.lista ul { margin: 0; padding-left: 20px; font-size: 13px; } .nota { margin: 0; color: #555; }
p.causa { color: #7a1d12; }
@media (max-width: 640px) { body { margin: 10px; } h1 { font-size: 20px; } table { font-size: 12px; } }
@media print {
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  body { margin: 0; font-size: 10pt; } .tabela { overflow: visible; }
  section.loja { break-inside: avoid; } thead { display: table-header-group; }
}
)";

}  // namespace

// The cost and sale totals count only stores that closed with a last closing, which matches the
// summary's wording. The out-of-stock and not-moving totals add every store that could be read,
// including those that did not close. Unreachable stores add nothing.
std::string ChainPage(const ChainReport& report) {
  double cost = 0, sale = 0;
  std::int64_t out = 0, still = 0;
  for (const ChainStoreReport& s : report.Stores) {
    if (s.Situation == ChainSituation::Unreachable) continue;
    if (s.Situation == ChainSituation::Closed && s.Last) cost += s.Last->Cost, sale += s.Last->Sale;
    out += s.OutOfStock;
    still += s.NotMoving;
  }
  const std::string day = BrazilianDate(report.Reference);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Rede de lojas · fechamento de " +
      day + "</title>\n<style>" + kChainStyle + "</style>\n</head>\n<body>\n<h1>Fechamento de " +
      day + "</h1>\n<p class=\"resumo\" id=\"resumo\"><b>" + std::to_string(report.ClosedCount()) +
      " de " + std::to_string(report.Stores.size()) +
      " lojas fecharam</b><br>Estoque das lojas que fecharam: " + BrazilianMoney(cost) +
      " a custo, " + BrazilianMoney(sale) + " a venda<br>" + BrazilianCount(out) +
      " produtos sem estoque · " + BrazilianCount(still) +
      " produtos parados<br>Página gerada em " + BrazilianDateTime(report.MadeAt) +
      "</p>\n<div class=\"tabela\"><table id=\"lojas\">"
      "<thead><tr><th>Loja</th><th>Situação</th><th>Último fechamento</th><th>Modo</th>"
      "<th class=\"numero\">Produtos</th><th class=\"numero\">Estoque a custo</th>"
      "<th class=\"numero\">Estoque a venda</th><th class=\"numero\">Variação</th>"
      "<th class=\"numero\">Sem estoque</th><th class=\"numero\">Parados</th></tr></thead>"
      "<tbody>\n";
  // Indices start at 1 and the rows and sections are written in the same order, so row i links to
  // section loja-i.
  for (std::size_t i = 0; i < report.Stores.size(); ++i) html += StoreRow(report.Stores[i], i + 1);
  html += "</tbody></table></div>\n";
  for (std::size_t i = 0; i < report.Stores.size(); ++i)
    html += StoreSection(report.Stores[i], report, i + 1);
  return html + "</body>\n</html>\n";
}

}  // namespace zelcheck
