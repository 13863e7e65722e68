// The page for the store owner: a line chart of the stock's value at cost and at sale price per
// day, a bar chart of the rows each day's closing wrote (days without a closing and days with
// duplicated products marked), and the table. One file: inline style and SVG, nothing fetched.
#include <algorithm>
#include <cmath>

#include "history_report.h"
#include "platform/number_text.h"
#include "routines/bookkeeping_texts.h"

namespace zelcheck {

namespace {

constexpr double kWidth = 1000, kLeft = 100, kRight = 20, kTop = 20, kBottom = 44;
constexpr double kPlotWidth = kWidth - kLeft - kRight;

// One day of the charts: the branches added together.
struct ChartDay {
  zel::TDateTime Date = 0;
  bool Closed = false, Duplicates = false;
  double Cost = 0, Sale = 0, Rows = 0;
};

std::vector<ChartDay> ChartDays(const std::vector<zel::StockHistoryDay>& lines) {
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

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// "dd/mm" for the axis.
std::string ShortDate(zel::TDateTime day) {
  const std::string iso = zel::IsoDateText(day);
  return iso.substr(8, 2) + "/" + iso.substr(5, 2);
}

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

// The frame shared by both charts: the bands of the marked days, the horizontal grid with its
// labels and the dates below.
std::string Frame(const std::vector<ChartDay>& days, const Scale& s) {
  const int label_places = s.Step < 1 ? 2 : 0;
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
    svg += "<text class=\"eixo\" x=\"" + Num(kLeft - 6) + "\" y=\"" + Num(y + 4) +
           "\" text-anchor=\"end\">" + zel::FloatToFixedText(value, label_places) + "</text>\n";
  }
  svg += "<line class=\"base\" x1=\"" + Num(kLeft) + "\" y1=\"" + Num(s.Y(0)) + "\" x2=\"" +
         Num(kWidth - kRight) + "\" y2=\"" + Num(s.Y(0)) + "\"/>\n";
  const size_t every = (n + 14) / 15;
  for (size_t i = 0; i < n; i += every)
    svg += "<text class=\"eixo\" x=\"" + Num(X(i, n)) + "\" y=\"" + Num(bottom + 18) +
           "\" text-anchor=\"middle\">" + ShortDate(days[i].Date) + "</text>\n";
  return svg;
}

std::string SvgOpen(const char* id, double plot_height, const char* label) {
  return "<svg id=\"" + std::string(id) + "\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
         Num(kWidth) + " " + Num(kTop + plot_height + kBottom) + "\" role=\"img\" aria-label=\"" +
         label + "\">\n";
}

std::string ValueChart(const std::vector<ChartDay>& days) {
  constexpr double kHeight = 300;
  double low = 0, high = 0;
  for (const auto& d : days)
    if (d.Closed) low = std::min({low, d.Cost, d.Sale}), high = std::max({high, d.Cost, d.Sale});
  const Scale s = MakeScale(low, high, kHeight);
  const size_t n = days.size();
  std::string svg =
      SvgOpen("grafico-valores", kHeight, "Valor do estoque por dia") + Frame(days, s);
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
      svg += "<circle class=\"ponto " + std::string(name) + "\" cx=\"" + Num(X(i, n)) + "\" cy=\"" +
             Num(s.Y(days[i].*value)) + "\" r=\"3\"><title>" + ShortDate(days[i].Date) + ": " +
             zel::FloatToFixedText(days[i].*value, 2) + "</title></circle>\n";
    }
  }
  return svg + "</svg>\n";
}

std::string RowsChart(const std::vector<ChartDay>& days) {
  constexpr double kHeight = 160;
  double high = 0;
  for (const auto& d : days) high = std::max(high, d.Rows);
  const Scale s = MakeScale(0, high, kHeight);
  const size_t n = days.size();
  const double width = std::max(1.0, kPlotWidth / static_cast<double>(n) * 0.7);
  std::string svg = SvgOpen("grafico-linhas", kHeight, "Linhas gravadas por dia") + Frame(days, s);
  for (size_t i = 0; i < n; ++i) {
    const ChartDay& d = days[i];
    if (!d.Closed) {
      svg += "<text class=\"marca sem-fechamento\" x=\"" + Num(X(i, n)) + "\" y=\"" +
             Num(s.Y(0) - 4) + "\" text-anchor=\"middle\">&#215;<title>" + ShortDate(d.Date) +
             ": sem fechamento</title></text>\n";
      continue;
    }
    const double top = s.Y(d.Rows);
    svg += "<rect class=\"barra" + std::string(d.Duplicates ? " duplicados" : "") + "\" x=\"" +
           Num(X(i, n) - width / 2) + "\" y=\"" + Num(top) + "\" width=\"" + Num(width) +
           "\" height=\"" + Num(s.Y(0) - top) + "\"><title>" + ShortDate(d.Date) + ": " +
           zel::FloatToFixedText(d.Rows, 0) + " linhas" + (d.Duplicates ? ", duplicados" : "") +
           "</title></rect>\n";
  }
  return svg + "</svg>\n";
}

// Who made the day's closings, as the journal of copies records them: "automático", "manual",
// "automático e manual", or nothing where no journal tells.
std::string ModeText(const zel::StockHistoryDay& line) {
  if (line.AutomaticCopies > 0 && line.ManualCopies > 0) return "automático e manual";
  if (line.AutomaticCopies > 0) return "automático";
  return line.ManualCopies > 0 ? "manual" : "";
}

std::string Table(const std::vector<zel::StockHistoryDay>& lines) {
  static const char* const kHeads[kHistoryColumns] = {
      "Data",           "Filial",         "Linhas",        "Produtos",    "Cópias",    "Quantidade",
      "Valor de custo", "Valor de venda", "Primeira hora", "Última hora", "Observação"};
  std::string html = "<table id=\"tabela\">\n<thead><tr>";
  for (const char* head : kHeads) html += "<th>" + std::string(head) + "</th>";
  html += "</tr></thead>\n<tbody>\n";
  for (const auto& line : lines) {
    HistoryCells cells = HistoryLineCells(line);
    const char* row_class = !line.Closed        ? " class=\"sem-fechamento\""
                            : line.Duplicates() ? " class=\"duplicados\""
                                                : "";
    cells[10] = !line.Closed ? "sem fechamento" : line.Duplicates() ? "duplicados" : "";
    const std::string mode = ModeText(line);
    if (!mode.empty()) cells[10] += (cells[10].empty() ? "" : ", ") + mode;
    html += std::string("<tr") + row_class + ">";
    for (const auto& cell : cells) html += "<td>" + Escape(cell) + "</td>";
    html += "</tr>\n";
  }
  return html + "</tbody>\n</table>\n";
}

constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 24px; color: #222; background: #fff; }
h1 { font-size: 22px; margin: 0 0 4px; } h2 { font-size: 17px; margin: 24px 0 4px; }
p.resumo { margin: 4px 0 12px; color: #444; }
svg { width: 100%; max-width: 1000px; display: block; }
.grade { stroke: #ddd; stroke-width: 1; } .base { stroke: #888; stroke-width: 1; }
.eixo { font-size: 12px; fill: #555; }
.faixa.sem-fechamento { fill: #f6c9c9; } .faixa.duplicados { fill: #fbe3c2; }
.linha { stroke-width: 2.5; }
.linha.custo, .ponto.custo { stroke: #1f5fa8; fill: #1f5fa8; }
.linha.venda, .ponto.venda { stroke: #2e8b3d; fill: #2e8b3d; }
.linha.custo, .linha.venda { fill: none; }
.barra { fill: #6b8fc2; } .barra.duplicados { fill: #e08a1e; }
.marca.sem-fechamento { fill: #c0392b; font-size: 16px; font-weight: bold; }
.legenda { margin: 4px 0 0 100px; font-size: 13px; } .legenda span { margin-right: 18px; }
.legenda i { display: inline-block; width: 14px; height: 10px; margin-right: 5px;
             vertical-align: middle; }
table { border-collapse: collapse; margin-top: 8px; font-size: 13px; }
th, td { border: 1px solid #ccc; padding: 3px 8px; } th { background: #eee; }
td { text-align: right; white-space: nowrap; } td:first-child, td:last-child { text-align: left; }
tr.sem-fechamento td { background: #fbe5e5; } tr.duplicados td { background: #fdf0dc; }
)";

}  // namespace

std::string HistoryPage(const std::vector<zel::StockHistoryDay>& lines, const std::string& where) {
  const std::vector<ChartDay> days = ChartDays(lines);
  size_t closed = 0, duplicated = 0;
  for (const auto& d : days) closed += d.Closed ? 1 : 0, duplicated += d.Duplicates ? 1 : 0;
  std::string period;
  if (!days.empty())
    period = zel::IsoDateText(days.front().Date) + " a " + zel::IsoDateText(days.back().Date) +
             " · " + std::to_string(days.size()) + " dias · " + std::to_string(closed) +
             " com fechamento · " + std::to_string(days.size() - closed) + " sem fechamento · " +
             std::to_string(duplicated) + " com produtos duplicados";
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Histórico do estoque</title>\n<style>" +
      std::string(kStyle) +
      "</style>\n</head>\n<body>\n"
      "<h1>Histórico do estoque</h1>\n<p class=\"resumo\">Tabela " +
      Escape(where) + "<br>" + period + "</p>\n";
  if (!days.empty()) {
    html +=
        "<h2>Valor do estoque por dia</h2>\n" + ValueChart(days) +
        "<div class=\"legenda\"><span><i style=\"background:#1f5fa8\"></i>a preço de custo</span>"
        "<span><i style=\"background:#2e8b3d\"></i>a preço de venda</span>"
        "<span><i style=\"background:#f6c9c9\"></i>dia sem fechamento</span>"
        "<span><i style=\"background:#fbe3c2\"></i>dia com produtos duplicados</span></div>\n"
        "<h2>Linhas gravadas por dia</h2>\n" +
        RowsChart(days) +
        "<div class=\"legenda\"><span><i style=\"background:#6b8fc2\"></i>fechamento</span>"
        "<span><i style=\"background:#e08a1e\"></i>com produtos duplicados</span>"
        "<span><b style=\"color:#c0392b\">&#215;</b> sem fechamento</span></div>\n";
  }
  html += "<h2>Dia a dia</h2>\n" + Table(lines) + "</body>\n</html>\n";
  return html;
}

}  // namespace zelcheck
