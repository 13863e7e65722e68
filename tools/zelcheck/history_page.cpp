// The page for the store owner: the store's name and when the page was made at the top, a line
// chart of the stock's value at cost and at sale price per day, a bar chart of the rows each day's
// closing wrote (days without a closing and days with duplicated products marked), and the table.
// Figures, money and dates are written the Brazilian way (brazilian_text.h). One file: inline
// style and SVG, nothing fetched. Series and marks differ in more than colour (solid and dashed
// lines, round and square points, hatched and dotted bands), the legend keys are drawn as SVG so
// they print, and every figure a tooltip shows is in the table too. The table's columns are the
// list kColumns: a new column is one more entry there.
#include <algorithm>
#include <cmath>

#include "brazilian_text.h"
#include "history_report.h"
#include "html_text.h"
#include "platform/number_text.h"

namespace zelcheck {

namespace {

using Day = zel::StockHistoryDay;

constexpr double kWidth = 1000, kLeft = 110, kRight = 20, kTop = 20, kBottom = 44;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr const char* kDash = "\xE2\x80\x94";  // "—": nothing to show that day

// One day of the charts: the branches added together.
struct ChartDay {
  zel::TDateTime Date = 0;
  bool Closed = false, Duplicates = false;
  double Cost = 0, Sale = 0, Rows = 0;
};

std::vector<ChartDay> ChartDays(const std::vector<Day>& lines) {
  std::vector<ChartDay> days;
  for (const auto& line : lines) {
    if (days.empty() || days.back().Date != line.Date) days.push_back({line.Date});
    ChartDay& d = days.back();
    d.Closed = d.Closed || line.Closed;
    d.Duplicates = d.Duplicates || line.Duplicates();
    d.Cost += line.CostValue;
    d.Sale += line.SaleValue;
    d.Rows += static_cast<double>(line.Rows);
  }
  return days;
}

std::string Num(double value) { return zel::FloatToFixedText(value, 1); }

std::string Escape(const std::string& text) { return HtmlEscaped(text); }

// Who made the day's closings, as the journal of copies records them: "automático", "manual",
// "automático e manual", or nothing where no journal tells.
std::string ModeText(const Day& line) {
  if (line.AutomaticCopies > 0 && line.ManualCopies > 0) return "automático e manual";
  if (line.AutomaticCopies > 0) return "automático";
  return line.ManualCopies > 0 ? "manual" : "";
}

// The table's columns, in order. `Figure` columns are right-aligned and show "—" on a day
// without a closing.
struct PageColumn {
  const char* Head;
  bool Figure;
  std::string (*Cell)(const Day&);
};

const PageColumn kColumns[] = {
    {"Data", false, [](const Day& d) { return BrazilianDate(d.Date); }},
    // codigofilial is a single-precision column: up to three decimals give back what was stored.
    {"Filial", true,
     [](const Day& d) { return d.HasBranch ? BrazilianQuantity(d.Branch) : std::string(kDash); }},
    {"Linhas", true, [](const Day& d) { return BrazilianCount(d.Rows); }},
    {"Produtos", true, [](const Day& d) { return BrazilianCount(d.Products); }},
    {"Cópias", true, [](const Day& d) { return BrazilianCount(d.Copies); }},
    {"Quantidade", true, [](const Day& d) { return BrazilianQuantity(d.Quantity); }},
    {"Valor de custo", true, [](const Day& d) { return BrazilianMoney(d.CostValue); }},
    {"Valor de venda", true, [](const Day& d) { return BrazilianMoney(d.SaleValue); }},
    {"Primeira hora", true,
     [](const Day& d) { return d.HasTimes ? BrazilianTime(d.First) : std::string(kDash); }},
    {"Última hora", true,
     [](const Day& d) { return d.HasTimes ? BrazilianTime(d.Last) : std::string(kDash); }},
    {"Observação", false,
     [](const Day& d) {
       std::string note = !d.Closed ? "sem fechamento" : d.Duplicates() ? "duplicados" : "";
       const std::string mode = ModeText(d);
       if (!mode.empty()) note += (note.empty() ? "" : ", ") + mode;
       return note;
     }},
};

// A vertical scale over a plot `height` tall from `low` to `high` (0 always inside), stretched to
// whole multiples of a round step (1, 2 or 5 times a power of ten) so the grid lines read well.
struct Scale {
  double Low, High, Step, Height;
  double Y(double value) const { return kTop + (High - value) / (High - Low) * Height; }
};

Scale MakeScale(double low, double high, double height) {
  low = std::min(low, 0.0);
  high = std::max(high, 0.0);
  if (high - low < 1e-9) high = low + 1;
  const double raw = (high - low) / 4;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = 10 * magnitude;
  for (double factor : {1.0, 2.0, 5.0}) {
    if (factor * magnitude >= raw) {
      step = factor * magnitude;
      break;
    }
  }
  return {std::floor(low / step) * step, std::ceil(high / step) * step, step, height};
}

double X(size_t index, size_t count) {
  return kLeft + (static_cast<double>(index) + 0.5) * kPlotWidth / static_cast<double>(count);
}

// A grid label: "R$ 3 mi", "500 mil", "0,5".
std::string AxisLabel(double value, double step, bool money) {
  const std::string figure =
      step < 1 ? BrazilianNumber(value, step < 0.1 ? 2 : 1) : BrazilianCompact(value);
  return money ? "R$\xC2\xA0" + figure : figure;  // a no-break space, as in the money texts
}

// The fills the marks share: hatched for a day without a closing, dotted for duplicates. Declared
// once, in an SVG of no size at the top of the page; every chart and legend key refers to them.
constexpr const char* kPatterns =
    "<svg class=\"motivos\" width=\"0\" height=\"0\" aria-hidden=\"true\"><defs>"
    "<pattern id=\"hachura-sem-fechamento\" width=\"8\" height=\"8\" "
    "patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\">"
    "<rect width=\"8\" height=\"8\" fill=\"#fbe5e5\"/>"
    "<rect width=\"3\" height=\"8\" fill=\"#c0392b\"/></pattern>"
    "<pattern id=\"pontos-duplicados\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">"
    "<rect width=\"8\" height=\"8\" fill=\"#fdf0dc\"/>"
    "<rect x=\"2\" y=\"2\" width=\"4\" height=\"4\" fill=\"#b35c00\"/></pattern>"
    "</defs></svg>\n";

// The frame shared by both charts: the bands of the marked days, the horizontal grid with its
// labels and the dates below.
std::string Frame(const std::vector<ChartDay>& days, const Scale& s, bool money) {
  const size_t n = days.size();
  const double step = kPlotWidth / static_cast<double>(n);
  const double bottom = kTop + s.Height;
  std::string svg;
  for (size_t i = 0; i < n; ++i) {
    const char* band = !days[i].Closed      ? "faixa sem-fechamento"
                       : days[i].Duplicates ? "faixa duplicados"
                                            : nullptr;
    if (band == nullptr) continue;
    svg += "<rect class=\"" + std::string(band) + "\" x=\"" + Num(X(i, n) - step / 2) + "\" y=\"" +
           Num(kTop) + "\" width=\"" + Num(step) + "\" height=\"" + Num(s.Height) + "\"/>\n";
  }
  const int ticks = static_cast<int>(std::lround((s.High - s.Low) / s.Step));
  for (int t = 0; t <= ticks; ++t) {
    const double value = s.Low + s.Step * t;
    const double y = s.Y(value);
    svg += "<line class=\"grade\" x1=\"" + Num(kLeft) + "\" y1=\"" + Num(y) + "\" x2=\"" +
           Num(kWidth - kRight) + "\" y2=\"" + Num(y) + "\"/>";
    svg += "<text class=\"eixo\" x=\"" + Num(kLeft - 8) + "\" y=\"" + Num(y + 5) +
           "\" text-anchor=\"end\">" + AxisLabel(value, s.Step, money) + "</text>\n";
  }
  svg += "<line class=\"base\" x1=\"" + Num(kLeft) + "\" y1=\"" + Num(s.Y(0)) + "\" x2=\"" +
         Num(kWidth - kRight) + "\" y2=\"" + Num(s.Y(0)) + "\"/>\n";
  const size_t every = (n + 9) / 10;
  for (size_t i = 0; i < n; i += every)
    svg += "<text class=\"eixo\" x=\"" + Num(X(i, n)) + "\" y=\"" + Num(bottom + 22) +
           "\" text-anchor=\"middle\">" + BrazilianDayMonth(days[i].Date) + "</text>\n";
  return svg;
}

std::string SvgOpen(const char* id, double plot_height, const char* label) {
  return "<div class=\"grafico\"><svg id=\"" + std::string(id) +
         "\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Num(kWidth) + " " +
         Num(kTop + plot_height + kBottom) + "\" role=\"img\" aria-label=\"" + label + "\">\n";
}

constexpr const char* kSvgClose = "</svg></div>\n";

// A point of a series: a circle for the cost, a square for the sale price.
std::string Point(const std::string& series, double x, double y, const std::string& title) {
  const std::string tip = "<title>" + title + "</title>";
  if (series == "custo")
    return "<circle class=\"ponto custo\" cx=\"" + Num(x) + "\" cy=\"" + Num(y) + "\" r=\"4\">" +
           tip + "</circle>\n";
  return "<rect class=\"ponto venda\" x=\"" + Num(x - 4) + "\" y=\"" + Num(y - 4) +
         "\" width=\"8\" height=\"8\">" + tip + "</rect>\n";
}

std::string ValueChart(const std::vector<ChartDay>& days) {
  constexpr double kHeight = 300;
  double low = 0, high = 0;
  for (const auto& d : days)
    if (d.Closed) low = std::min({low, d.Cost, d.Sale}), high = std::max({high, d.Cost, d.Sale});
  const Scale s = MakeScale(low, high, kHeight);
  const size_t n = days.size();
  std::string svg =
      SvgOpen("grafico-valores", kHeight, "Valor do estoque por dia") + Frame(days, s, true);
  // One line per series, broken at the days without a closing.
  for (const auto& [name, value] :
       {std::pair{"custo", &ChartDay::Cost}, std::pair{"venda", &ChartDay::Sale}}) {
    const std::string series = name;  // clang 14 cannot capture a structured binding
    std::string points;
    auto flush = [&] {
      if (!points.empty())
        svg += "<polyline class=\"linha " + series + "\" points=\"" + points + "\"/>\n";
      points.clear();
    };
    for (size_t i = 0; i < n; ++i) {
      if (!days[i].Closed) {
        flush();
        continue;
      }
      points += (points.empty() ? "" : " ") + Num(X(i, n)) + "," + Num(s.Y(days[i].*value));
    }
    flush();
    for (size_t i = 0; i < n; ++i) {
      if (!days[i].Closed) continue;
      svg += Point(series, X(i, n), s.Y(days[i].*value),
                   BrazilianDate(days[i].Date) + ": " + BrazilianMoney(days[i].*value));
    }
  }
  return svg + kSvgClose;
}

std::string RowsChart(const std::vector<ChartDay>& days) {
  constexpr double kHeight = 160;
  double high = 0;
  for (const auto& d : days) high = std::max(high, d.Rows);
  const Scale s = MakeScale(0, high, kHeight);
  const size_t n = days.size();
  const double width = std::max(1.0, kPlotWidth / static_cast<double>(n) * 0.7);
  std::string svg =
      SvgOpen("grafico-linhas", kHeight, "Linhas gravadas por dia") + Frame(days, s, false);
  for (size_t i = 0; i < n; ++i) {
    const ChartDay& d = days[i];
    if (!d.Closed) {
      svg += "<text class=\"marca sem-fechamento\" x=\"" + Num(X(i, n)) + "\" y=\"" +
             Num(s.Y(0) - 4) + "\" text-anchor=\"middle\">&#215;<title>" + BrazilianDate(d.Date) +
             ": sem fechamento</title></text>\n";
      continue;
    }
    const double top = s.Y(d.Rows);
    svg += "<rect class=\"barra" + std::string(d.Duplicates ? " duplicados" : "") + "\" x=\"" +
           Num(X(i, n) - width / 2) + "\" y=\"" + Num(top) + "\" width=\"" + Num(width) +
           "\" height=\"" + Num(s.Y(0) - top) + "\"><title>" + BrazilianDate(d.Date) + ": " +
           BrazilianCount(static_cast<std::int64_t>(d.Rows)) + " linhas" +
           (d.Duplicates ? ", duplicados" : "") + "</title></rect>\n";
  }
  return svg + kSvgClose;
}

// A legend key drawn with the chart's own classes, so it looks and prints as the chart does.
std::string Key(const std::string& shape, const std::string& text) {
  return "<span><svg class=\"chave\" viewBox=\"0 0 30 14\" width=\"30\" height=\"14\">" + shape +
         "</svg>" + text + "</span>";
}

std::string ValueLegend() {
  return "<div class=\"legenda\">" +
         Key("<line class=\"linha custo\" x1=\"0\" y1=\"7\" x2=\"30\" y2=\"7\"/>"
             "<circle class=\"ponto custo\" cx=\"15\" cy=\"7\" r=\"4\"/>",
             "a preço de custo") +
         Key("<line class=\"linha venda\" x1=\"0\" y1=\"7\" x2=\"30\" y2=\"7\"/>"
             "<rect class=\"ponto venda\" x=\"11\" y=\"3\" width=\"8\" height=\"8\"/>",
             "a preço de venda") +
         Key("<rect class=\"faixa sem-fechamento\" width=\"30\" height=\"14\"/>",
             "dia sem fechamento") +
         Key("<rect class=\"faixa duplicados\" width=\"30\" height=\"14\"/>",
             "dia com produtos duplicados") +
         "</div>\n";
}

std::string RowsLegend() {
  return "<div class=\"legenda\">" +
         Key("<rect class=\"barra\" x=\"8\" width=\"14\" height=\"14\"/>", "fechamento") +
         Key("<rect class=\"barra duplicados\" x=\"8\" width=\"14\" height=\"14\"/>",
             "com produtos duplicados") +
         Key("<text class=\"marca sem-fechamento\" x=\"15\" y=\"13\" "
             "text-anchor=\"middle\">&#215;</text>",
             "sem fechamento") +
         "</div>\n";
}

std::string Table(const std::vector<Day>& lines) {
  std::string html = "<div class=\"tabela\"><table id=\"tabela\">\n<thead><tr>";
  for (const PageColumn& column : kColumns)
    html += std::string("<th") + (column.Figure ? " class=\"numero\"" : "") + ">" + column.Head +
            "</th>";
  html += "</tr></thead>\n<tbody>\n";
  for (const auto& line : lines) {
    const char* row_class = !line.Closed        ? " class=\"sem-fechamento\""
                            : line.Duplicates() ? " class=\"duplicados\""
                                                : "";
    html += std::string("<tr") + row_class + ">";
    for (const PageColumn& column : kColumns) {
      const std::string cell = column.Figure && !line.Closed ? kDash : column.Cell(line);
      html += std::string("<td") + (column.Figure ? " class=\"numero\"" : "") + ">" + Escape(cell) +
              "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</tbody>\n</table></div>\n";
}

constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 24px; color: #222; background: #fff; }
h1 { font-size: 24px; margin: 0 0 2px; } h2 { font-size: 18px; margin: 24px 0 4px; }
p.loja { font-size: 20px; font-weight: bold; margin: 0 0 2px; }
p.resumo { margin: 4px 0 12px; color: #333; line-height: 1.5; }
.motivos { position: absolute; }
.grafico { max-width: 1000px; }
.grafico svg { width: 100%; display: block; }
.grade { stroke: #ddd; stroke-width: 1; } .base { stroke: #666; stroke-width: 1.5; }
.eixo { font-size: 15px; fill: #333; }
.faixa.sem-fechamento { fill: url(#hachura-sem-fechamento); opacity: 0.45; }
.faixa.duplicados { fill: url(#pontos-duplicados); opacity: 0.55; }
.linha { stroke-width: 3; fill: none; }
.linha.custo { stroke: #1f5fa8; } .linha.venda { stroke: #b35c00; stroke-dasharray: 9 5; }
.ponto.custo { fill: #1f5fa8; } .ponto.venda { fill: #b35c00; }
.barra { fill: #6b8fc2; } .barra.duplicados { fill: url(#pontos-duplicados); stroke: #b35c00;
  stroke-width: 2; }
.marca.sem-fechamento { fill: #c0392b; font-size: 18px; font-weight: bold; }
.legenda { margin: 6px 0 0 0; font-size: 14px; display: flex; flex-wrap: wrap; gap: 6px 18px; }
.legenda span { white-space: nowrap; }
.chave { vertical-align: middle; margin-right: 6px; overflow: visible; }
.tabela { overflow-x: auto; }
table { border-collapse: collapse; margin-top: 8px; font-size: 13px; }
th, td { border: 1px solid #bbb; padding: 3px 6px; white-space: nowrap; }
th { background: #eee; text-align: left; } .numero { text-align: right; }
tr.sem-fechamento td { background: #fbe5e5; color: #7a1d12; }
tr.duplicados td { background: #fdf0dc; font-weight: bold; }
@media (max-width: 640px) {
  body { margin: 12px; } h1 { font-size: 20px; }
  /* The chart keeps a readable size and scrolls, opening on its latest days (right to left). */
  .grafico { overflow-x: auto; direction: rtl; } .grafico svg { min-width: 620px; direction: ltr; }
  .eixo { font-size: 21px; }
}
@media print {
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  body { margin: 0; font-size: 11pt; }
  h2 { break-after: avoid; } .grafico, .legenda { break-inside: avoid; }
  .grafico { direction: ltr; } .grafico svg { min-width: 0; } .eixo { font-size: 15px; }
  .tabela { overflow: visible; }
  table { font-size: 9pt; } thead { display: table-header-group; } tr { break-inside: avoid; }
}
)";

}  // namespace

std::string HistoryPage(const std::vector<Day>& lines, const HistoryPageHeading& heading) {
  const std::vector<ChartDay> days = ChartDays(lines);
  int64_t closed = 0, duplicated = 0;
  for (const auto& d : days) closed += d.Closed ? 1 : 0, duplicated += d.Duplicates ? 1 : 0;
  const auto count = [](int64_t n) { return BrazilianCount(n); };
  std::string period;
  if (!days.empty())
    period = BrazilianDate(days.front().Date) + " a " + BrazilianDate(days.back().Date) + " · " +
             count(static_cast<int64_t>(days.size())) + " dias · " + count(closed) +
             " com fechamento · " + count(static_cast<int64_t>(days.size()) - closed) +
             " sem fechamento · " + count(duplicated) + " com produtos duplicados";
  const std::string store =
      heading.StoreName.empty() ? "Loja sem nome no cadastro" : Escape(heading.StoreName);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Histórico do estoque · " +
      store + "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n" +
      std::string(kPatterns) + "<p class=\"loja\" id=\"loja\">" + store +
      "</p>\n<h1>Histórico do estoque</h1>\n<p class=\"resumo\">Página gerada em " +
      "<span id=\"gerada\">" + BrazilianDateTime(heading.MadeAt) + "</span> · tabela " +
      Escape(heading.Where) + "<br>" + period + "</p>\n";
  if (!days.empty()) {
    html += "<h2>Valor do estoque por dia</h2>\n" + ValueChart(days) + ValueLegend() +
            "<h2>Linhas gravadas por dia</h2>\n" + RowsChart(days) + RowsLegend();
  }
  html += "<h2>Dia a dia</h2>\n" + Table(lines) + "</body>\n</html>\n";
  return html;
}

}  // namespace zelcheck
