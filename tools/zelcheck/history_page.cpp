// The page for the store owner: the store's name, a headline in plain words (the last closing,
// when it was made, the stock's value at cost and at sale price, the change against the closing
// before, what went wrong in the period), a line chart of the stock's value per day, a bar chart
// of the products each day's closing holds against the store's selection, the day-by-day table
// (newest day first, money first) and the two product lists. Days without a closing, incomplete
// closings (a copy that did not conclude, fewer products than the selection, a branch missing)
// and days closed twice (whose value counts each product once) are marked in the table and on
// both charts. Figures, money and dates are written the Brazilian way (brazilian_text.h).
//
// One file: inline style and SVG, nothing fetched. Series and marks differ in more than colour
// (solid and dashed lines, round and square points, hatched, striped and dotted bands), the legend
// keys are drawn as SVG so they print, and every figure a tooltip shows is in the table too. On a
// phone the charts shrink to the screen's width and each table row becomes a card of labelled
// figures, so no figure is out of view sideways.
#include <algorithm>
#include <cmath>

#include "brazilian_text.h"
#include "history_report.h"
#include "html_text.h"
#include "platform/ansi_text.h"
#include "platform/number_text.h"

namespace zelcheck {

namespace {

constexpr double kWidth = 1000, kLeft = 190, kRight = 20, kTop = 20, kBottom = 50;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr const char* kDash = "\xE2\x80\x94";  // "—": nothing to show

// One day of the charts: the branches added together.
struct ChartDay {
  zel::TDateTime Date = 0;
  bool Closed = false, Incomplete = false, Duplicates = false;
  double Cost = 0, Sale = 0, Products = 0;
  bool HasTime = false;
  zel::TDateTime Last = 0;
};

bool LineIncomplete(const HistoryLine& line) { return line.Incomplete() || line.BranchMissing; }

std::vector<ChartDay> ChartDays(const std::vector<HistoryLine>& lines) {
  std::vector<ChartDay> days;
  for (const HistoryLine& line : lines) {
    const zel::StockHistoryDay& day = line.Day;
    if (days.empty() || days.back().Date != day.Date) days.push_back({day.Date});
    ChartDay& d = days.back();
    d.Closed = d.Closed || day.Closed;
    d.Incomplete = d.Incomplete || LineIncomplete(line);
    d.Duplicates = d.Duplicates || day.Duplicates();
    d.Cost += day.CostValue;
    d.Sale += day.SaleValue;
    d.Products += static_cast<double>(day.Products);
    if (day.HasTimes && (!d.HasTime || day.Last > d.Last)) d.Last = day.Last, d.HasTime = true;
  }
  // A day without any row is not incomplete: it has no closing at all.
  for (ChartDay& d : days) d.Incomplete = d.Incomplete && d.Closed;
  return days;
}

std::string Num(double value) { return zel::FloatToFixedText(value, 1); }

std::string Escape(const std::string& text) { return HtmlEscaped(text); }

// "+1,5%", "-12,0%".
std::string Percent(double value) {
  return (value > 0 ? "+" : "") + BrazilianNumber(value, 1) + "%";
}

// Who made the day's closings, as the journal of copies records them.
std::string ModeText(const zel::StockHistoryDay& day) {
  if (day.AutomaticCopies > 0 && day.ManualCopies > 0) return "automático e manual";
  if (day.AutomaticCopies > 0) return "automático";
  return day.ManualCopies > 0 ? "manual" : "";
}

// What the owner is told about a line, in plain words.
std::string Note(const HistoryLine& line) {
  const zel::StockHistoryDay& day = line.Day;
  std::vector<std::string> notes;
  if (!day.Closed)
    notes.push_back(line.BranchMissing ? "sem fechamento nesta filial" : "sem fechamento");
  if (line.CopyUnfinished)
    notes.push_back("cópia não concluída: " + BrazilianCount(day.Products) + " de " +
                    BrazilianCount(line.Planned) + " produtos");
  else if (line.FewerProducts())
    notes.push_back("incompleto: " + BrazilianCount(day.Products) + " de " +
                    BrazilianCount(line.Selected) + " produtos do cadastro");
  if (day.Duplicates())
    notes.push_back("fechado " + BrazilianCount(day.Copies) +
                    " vezes (valor contado uma vez por produto)");
  if (const std::string mode = ModeText(day); !mode.empty()) notes.push_back(mode);
  std::string text;
  for (const std::string& note : notes) text += (text.empty() ? "" : "; ") + note;
  return text;
}

// The table's columns, in order: money first. `Figure` columns are right-aligned and show "—" on
// a line without a closing.
struct PageColumn {
  const char* Head;
  bool Figure;
  std::string (*Cell)(const HistoryLine&);
};

const PageColumn kColumns[] = {
    {"Data", false, [](const HistoryLine& l) { return BrazilianDate(l.Day.Date); }},
    {"Valor de custo", true, [](const HistoryLine& l) { return BrazilianMoney(l.Day.CostValue); }},
    {"Valor de venda", true, [](const HistoryLine& l) { return BrazilianMoney(l.Day.SaleValue); }},
    {"Produtos", true, [](const HistoryLine& l) { return BrazilianCount(l.Day.Products); }},
    {"Observação", false, &Note},
    {"Hora", true,
     [](const HistoryLine& l) {
       return l.Day.HasTimes ? BrazilianTime(l.Day.Last) : std::string(kDash);
     }},
    // codigofilial is a single-precision column: up to three decimals give back what was stored.
    {"Filial", true,
     [](const HistoryLine& l) {
       return l.Day.HasBranch ? BrazilianQuantity(l.Day.Branch) : std::string(kDash);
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

// The fills the marks share: hatched for a day without a closing, striped for an incomplete one,
// dotted for a day closed twice. Declared once, in an SVG of no size at the top of the page.
constexpr const char* kPatterns =
    "<svg class=\"motivos\" width=\"0\" height=\"0\" aria-hidden=\"true\"><defs>"
    "<pattern id=\"hachura-sem-fechamento\" width=\"8\" height=\"8\" "
    "patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\">"
    "<rect width=\"8\" height=\"8\" fill=\"#fbe5e5\"/>"
    "<rect width=\"3\" height=\"8\" fill=\"#c0392b\"/></pattern>"
    "<pattern id=\"listras-incompleto\" width=\"10\" height=\"10\" patternUnits=\"userSpaceOnUse\">"
    "<rect width=\"10\" height=\"10\" fill=\"#fff6cc\"/>"
    "<rect width=\"10\" height=\"3\" fill=\"#8a6d00\"/></pattern>"
    "<pattern id=\"pontos-duplicados\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">"
    "<rect width=\"8\" height=\"8\" fill=\"#fdf0dc\"/>"
    "<rect x=\"2\" y=\"2\" width=\"4\" height=\"4\" fill=\"#b35c00\"/></pattern>"
    "</defs></svg>\n";

const char* BandOf(const ChartDay& day) {
  if (!day.Closed) return "faixa sem-fechamento";
  if (day.Incomplete) return "faixa incompleto";
  return day.Duplicates ? "faixa duplicados" : nullptr;
}

// What a day's marks say in their tooltips.
std::string DayMarks(const ChartDay& day) {
  std::string marks;
  if (day.Incomplete) marks += ", incompleto";
  if (day.Duplicates) marks += ", fechado mais de uma vez";
  return marks;
}

// The frame shared by both charts: the bands of the marked days, the horizontal grid with its
// labels and the dates below.
std::string Frame(const std::vector<ChartDay>& days, const Scale& s, bool money) {
  const size_t n = days.size();
  const double step = kPlotWidth / static_cast<double>(n);
  const double bottom = kTop + s.Height;
  std::string svg;
  for (size_t i = 0; i < n; ++i) {
    const char* band = BandOf(days[i]);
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
    svg += "<text class=\"eixo\" x=\"" + Num(kLeft - 8) + "\" y=\"" + Num(y + 8) +
           "\" text-anchor=\"end\">" + AxisLabel(value, s.Step, money) + "</text>\n";
  }
  svg += "<line class=\"base\" x1=\"" + Num(kLeft) + "\" y1=\"" + Num(s.Y(0)) + "\" x2=\"" +
         Num(kWidth - kRight) + "\" y2=\"" + Num(s.Y(0)) + "\"/>\n";
  // Dates below, the latest day always among them.
  const size_t every = (n + 5) / 6;
  for (size_t k = 0; k < n; k += every) {
    const size_t i = n - 1 - k;
    svg += "<text class=\"eixo\" x=\"" + Num(X(i, n)) + "\" y=\"" + Num(bottom + 34) +
           "\" text-anchor=\"middle\">" + BrazilianDayMonth(days[i].Date) + "</text>\n";
  }
  return svg;
}

std::string SvgOpen(const char* id, double plot_height, const char* label) {
  return "<div class=\"grafico\"><svg id=\"" + std::string(id) +
         "\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Num(kWidth) + " " +
         Num(kTop + plot_height + kBottom) + "\" role=\"img\" aria-label=\"" + label + "\">\n";
}

constexpr const char* kSvgClose = "</svg></div>\n";

// A point of a series: a circle for the cost, a square for the sale price; hollow on a day whose
// closing is incomplete.
std::string Point(const std::string& series, double x, double y, bool hollow,
                  const std::string& title) {
  const std::string tip = "<title>" + title + "</title>";
  const std::string cls = "ponto " + series + (hollow ? " vazado" : "");
  if (series == "custo")
    return "<circle class=\"" + cls + "\" cx=\"" + Num(x) + "\" cy=\"" + Num(y) + "\" r=\"6\">" +
           tip + "</circle>\n";
  return "<rect class=\"" + cls + "\" x=\"" + Num(x - 6) + "\" y=\"" + Num(y - 6) +
         "\" width=\"12\" height=\"12\">" + tip + "</rect>\n";
}

std::string ValueChart(const std::vector<ChartDay>& days) {
  constexpr double kHeight = 320;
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
      svg += Point(
          series, X(i, n), s.Y(days[i].*value), days[i].Incomplete,
          BrazilianDate(days[i].Date) + ": " + BrazilianMoney(days[i].*value) + DayMarks(days[i]));
    }
  }
  return svg + kSvgClose;
}

std::string ProductsChart(const std::vector<ChartDay>& days, std::int64_t selected) {
  constexpr double kHeight = 180;
  double high = static_cast<double>(selected);
  for (const auto& d : days) high = std::max(high, d.Products);
  const Scale s = MakeScale(0, high, kHeight);
  const size_t n = days.size();
  const double width = std::max(1.0, kPlotWidth / static_cast<double>(n) * 0.7);
  std::string svg =
      SvgOpen("grafico-produtos", kHeight, "Produtos de cada fechamento") + Frame(days, s, false);
  for (size_t i = 0; i < n; ++i) {
    const ChartDay& d = days[i];
    if (!d.Closed) {
      svg += "<text class=\"marca sem-fechamento\" x=\"" + Num(X(i, n)) + "\" y=\"" +
             Num(s.Y(0) - 4) + "\" text-anchor=\"middle\">&#215;<title>" + BrazilianDate(d.Date) +
             ": sem fechamento</title></text>\n";
      continue;
    }
    const double top = s.Y(d.Products);
    const std::string cls = std::string("barra") + (d.Incomplete   ? " incompleto"
                                                    : d.Duplicates ? " duplicados"
                                                                   : "");
    svg += "<rect class=\"" + cls + "\" x=\"" + Num(X(i, n) - width / 2) + "\" y=\"" + Num(top) +
           "\" width=\"" + Num(width) + "\" height=\"" + Num(s.Y(0) - top) + "\"><title>" +
           BrazilianDate(d.Date) + ": " + BrazilianCount(std::llround(d.Products)) + " produtos" +
           DayMarks(d) + "</title></rect>\n";
  }
  if (selected > 0) {
    const double y = s.Y(static_cast<double>(selected));
    svg += "<line class=\"cadastro\" x1=\"" + Num(kLeft) + "\" y1=\"" + Num(y) + "\" x2=\"" +
           Num(kWidth - kRight) + "\" y2=\"" + Num(y) + "\"><title>" + BrazilianCount(selected) +
           " produtos no cadastro</title></line>\n";
  }
  return svg + kSvgClose;
}

// A legend key drawn with the chart's own classes, so it looks and prints as the chart does.
std::string Key(const std::string& shape, const std::string& text) {
  return "<span><svg class=\"chave\" viewBox=\"0 0 30 14\" width=\"30\" height=\"14\">" + shape +
         "</svg>" + text + "</span>";
}

std::string BandKeys() {
  return Key("<rect class=\"faixa sem-fechamento\" width=\"30\" height=\"14\"/>",
             "dia sem fechamento") +
         Key("<rect class=\"faixa incompleto\" width=\"30\" height=\"14\"/>",
             "fechamento incompleto") +
         Key("<rect class=\"faixa duplicados\" width=\"30\" height=\"14\"/>",
             "fechado mais de uma vez");
}

std::string ValueLegend() {
  return "<div class=\"legenda\">" +
         Key("<line class=\"linha custo\" x1=\"0\" y1=\"7\" x2=\"30\" y2=\"7\"/>"
             "<circle class=\"ponto custo\" cx=\"15\" cy=\"7\" r=\"4\"/>",
             "a preço de custo") +
         Key("<line class=\"linha venda\" x1=\"0\" y1=\"7\" x2=\"30\" y2=\"7\"/>"
             "<rect class=\"ponto venda\" x=\"11\" y=\"3\" width=\"8\" height=\"8\"/>",
             "a preço de venda") +
         BandKeys() + "</div>\n";
}

std::string ProductsLegend(std::int64_t selected) {
  return "<div class=\"legenda\">" +
         Key("<rect class=\"barra\" x=\"8\" width=\"14\" height=\"14\"/>", "produtos fechados") +
         (selected > 0 ? Key("<line class=\"cadastro\" x1=\"0\" y1=\"7\" x2=\"30\" y2=\"7\"/>",
                             "produtos no cadastro (" + BrazilianCount(selected) + ")")
                       : std::string()) +
         Key("<text class=\"marca sem-fechamento\" x=\"15\" y=\"13\" "
             "text-anchor=\"middle\">&#215;</text>",
             "sem fechamento") +
         BandKeys() + "</div>\n";
}

std::string RowClass(const HistoryLine& line) {
  std::string cls;
  if (!line.Day.Closed) cls += " sem-fechamento";
  if (line.Day.Closed && LineIncomplete(line)) cls += " incompleto";
  if (line.Day.Duplicates()) cls += " duplicados";
  return cls.empty() ? "" : " class=\"" + cls.substr(1) + "\"";
}

// The day-by-day table, newest day first. Each cell carries its column's name for the phone's
// cards.
std::string DayTable(const std::vector<HistoryLine>& lines) {
  std::string html = "<div class=\"tabela\"><table id=\"tabela\" class=\"cartoes\">\n<thead><tr>";
  for (const PageColumn& column : kColumns)
    html += std::string("<th") + (column.Figure ? " class=\"numero\"" : "") + ">" + column.Head +
            "</th>";
  html += "</tr></thead>\n<tbody>\n";
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    html += "<tr" + RowClass(*line) + ">";
    for (const PageColumn& column : kColumns) {
      const bool dash = column.Figure && !line->Day.Closed && column.Cell != kColumns[6].Cell;
      const std::string cell = dash ? kDash : column.Cell(*line);
      html += std::string("<td") + (column.Figure ? " class=\"numero\"" : "") + " data-rotulo=\"" +
              column.Head + "\">" + Escape(cell) + "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</tbody>\n</table></div>\n";
}

std::string ProductTable(const char* id, const ProductList& list, const std::string& empty) {
  if (list.Count == 0) return "<p class=\"nada\">" + empty + "</p>\n";
  std::string html = "<div class=\"tabela\"><table id=\"" + std::string(id) +
                     "\" class=\"cartoes produtos\">\n<thead><tr><th>Produto</th>"
                     "<th class=\"numero\">Código</th><th class=\"numero\">Quantidade</th></tr>"
                     "</thead>\n<tbody>\n";
  for (const ListedProduct& p : list.Products)
    html += "<tr><td data-rotulo=\"Produto\">" + Escape(zel::AnsiToUtf8(p.Description)) +
            "</td><td class=\"numero\" data-rotulo=\"Código\">" +
            // A code is read digit by digit (a bar code): no thousands points.
            (p.HasCode ? zel::FloatToText(p.Code, ',', 15) : std::string(kDash)) +
            "</td><td class=\"numero\" data-rotulo=\"Quantidade\">" +
            BrazilianQuantity(p.Quantity) + "</td></tr>\n";
  html += "</tbody>\n</table></div>\n";
  if (list.Count > static_cast<std::int64_t>(list.Products.size()))
    html += "<p class=\"mais\">Mostrando os " +
            BrazilianCount(static_cast<std::int64_t>(list.Products.size())) + " primeiros de " +
            BrazilianCount(list.Count) + " produtos.</p>\n";
  return html;
}

std::string ProductSections(const ProductLists& lists) {
  std::string html = "<h2 id=\"titulo-sem-estoque\">Produtos sem estoque";
  if (lists.HasLastClosing) html += " no fechamento de " + BrazilianDate(lists.LastClosing);
  html += " (" + BrazilianCount(lists.OutOfStock.Count) + ")</h2>\n" +
          ProductTable("sem-estoque", lists.OutOfStock,
                       lists.HasLastClosing ? "Nenhum produto com quantidade zero ou negativa."
                                            : "Nenhum fechamento para consultar.");
  html += "<h2 id=\"titulo-parados\">Produtos parados";
  if (lists.StillClosings >= 2)
    html += " nos últimos " + BrazilianCount(lists.StillClosings) + " fechamentos";
  html += " (" + BrazilianCount(lists.Still.Count) + ")</h2>\n" +
          ProductTable("parados", lists.Still,
                       lists.StillClosings >= 2
                           ? "Nenhum produto com a mesma quantidade em todos esses fechamentos."
                           : "São precisos ao menos dois fechamentos para comparar.");
  return html;
}

// The headline: the last closing and its figures, the change, and what went wrong in the period.
std::string Headline(const std::vector<ChartDay>& days) {
  const auto last = std::find_if(days.rbegin(), days.rend(), [](auto& d) { return d.Closed; });
  std::string html = "<div class=\"manchete\" id=\"manchete\">\n";
  if (last == days.rend()) {
    html += "<p class=\"alerta\">Nenhum fechamento nos últimos " +
            BrazilianCount(static_cast<std::int64_t>(days.size())) + " dias.</p>\n";
  } else {
    html += "<p>Último fechamento: <strong>" + BrazilianDate(last->Date) +
            (last->HasTime ? " às " + BrazilianTime(last->Last).substr(0, 5) : std::string()) +
            "</strong></p>\n<p>Estoque a preço de custo: <strong>" + BrazilianMoney(last->Cost) +
            "</strong><br>a preço de venda: <strong>" + BrazilianMoney(last->Sale) +
            "</strong></p>\n";
    const auto before = std::find_if(last + 1, days.rend(), [](auto& d) { return d.Closed; });
    if (before != days.rend() && before->Cost != 0)
      html += "<p>Variação do custo: <strong>" +
              Percent((last->Cost - before->Cost) / std::fabs(before->Cost) * 100) +
              "</strong> desde o fechamento de " + BrazilianDate(before->Date) + "</p>\n";
    if (last->Incomplete)
      html += "<p class=\"alerta\">Atenção: o fechamento de " + BrazilianDate(last->Date) +
              " está incompleto; os valores não são os do estoque inteiro.</p>\n";
  }
  if (!days.empty() && !days.back().Closed)
    html += "<p class=\"alerta\">Hoje, " + BrazilianDate(days.back().Date) +
            ", ainda não houve fechamento.</p>\n";
  std::int64_t missing = 0, incomplete = 0, twice = 0;
  for (const ChartDay& d : days)
    missing += d.Closed ? 0 : 1, incomplete += d.Incomplete ? 1 : 0, twice += d.Duplicates ? 1 : 0;
  html += "<p>Nos últimos " + BrazilianCount(static_cast<std::int64_t>(days.size())) +
          " dias: " + BrazilianCount(missing) + " sem fechamento, " + BrazilianCount(incomplete) +
          (incomplete == 1 ? " incompleto, " : " incompletos, ") + BrazilianCount(twice) +
          " fechado" + (twice == 1 ? "" : "s") + " mais de uma vez.</p>\n</div>\n";
  return html;
}

constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 24px; color: #222; background: #fff; }
h1 { font-size: 24px; margin: 0 0 2px; } h2 { font-size: 18px; margin: 24px 0 4px; }
p.loja { font-size: 20px; font-weight: bold; margin: 0 0 2px; }
p.gerada { margin: 2px 0 10px; color: #555; font-size: 13px; }
.manchete { border-left: 6px solid #1f5fa8; padding: 4px 12px; margin: 8px 0 12px; max-width: 60em;
  font-size: 17px; line-height: 1.45; }
.manchete p { margin: 4px 0; } .alerta { color: #7a1d12; font-weight: bold; }
.motivos { position: absolute; }
.grafico { max-width: 1000px; }
.grafico svg { width: 100%; display: block; }
.grade { stroke: #ddd; stroke-width: 1; } .base { stroke: #666; stroke-width: 1.5; }
.eixo { font-size: 22px; fill: #333; }
.faixa.sem-fechamento { fill: url(#hachura-sem-fechamento); opacity: 0.45; }
.faixa.incompleto { fill: url(#listras-incompleto); opacity: 0.6; }
.faixa.duplicados { fill: url(#pontos-duplicados); opacity: 0.55; }
.linha { stroke-width: 3; fill: none; }
.linha.custo { stroke: #1f5fa8; } .linha.venda { stroke: #b35c00; stroke-dasharray: 9 5; }
.ponto.custo { fill: #1f5fa8; } .ponto.venda { fill: #b35c00; }
.ponto.vazado { fill: #fff; stroke-width: 3; } .ponto.custo.vazado { stroke: #1f5fa8; }
.ponto.venda.vazado { stroke: #b35c00; }
.barra { fill: #6b8fc2; } .barra.duplicados { fill: url(#pontos-duplicados); stroke: #b35c00;
  stroke-width: 2; }
.barra.incompleto { fill: url(#listras-incompleto); stroke: #8a6d00; stroke-width: 2; }
.cadastro { stroke: #222; stroke-width: 2; stroke-dasharray: 4 4; }
.marca.sem-fechamento { fill: #c0392b; font-size: 24px; font-weight: bold; }
.legenda { margin: 6px 0 0 0; font-size: 14px; display: flex; flex-wrap: wrap; gap: 6px 18px; }
.legenda span { white-space: nowrap; }
.chave { vertical-align: middle; margin-right: 6px; overflow: visible; }
.tabela { overflow-x: auto; }
table { border-collapse: collapse; margin-top: 8px; font-size: 14px; }
th, td { border: 1px solid #bbb; padding: 4px 8px; }
th { background: #eee; text-align: left; white-space: nowrap; } .numero { text-align: right; }
td.numero, td:first-child { white-space: nowrap; }
td[data-rotulo="Observação"] { min-width: 16em; }
tr.sem-fechamento td { background: #fbe5e5; color: #7a1d12; }
tr.incompleto td { background: #fff6cc; font-weight: bold; }
tr.duplicados td { background: #fdf0dc; }
p.nada, p.mais { margin: 6px 0; }
@media (max-width: 640px) {
  body { margin: 10px; } h1 { font-size: 20px; } .manchete { font-size: 16px; }
  .eixo { font-size: 32px; } .marca.sem-fechamento { font-size: 32px; }
  /* Each row a card: its figures one under the other, each with its column's name. */
  table.cartoes, table.cartoes tbody, table.cartoes tr, table.cartoes td { display: block; }
  table.cartoes { width: 100%; border: 0; }
  table.cartoes thead { display: none; }
  table.cartoes tr { border: 1px solid #bbb; margin: 0 0 8px; }
  table.cartoes td { border: 0; border-bottom: 1px solid #eee; text-align: right;
    white-space: normal; min-width: 0; overflow-wrap: anywhere; }
  table.cartoes td::before { content: attr(data-rotulo); float: left; font-weight: bold;
    margin-right: 8px; text-align: left; }
  table.cartoes td::after { content: ""; display: block; clear: both; }
  table.cartoes td:first-child { background: #eee; font-weight: bold; }
}
@media print {
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  body { margin: 0; font-size: 11pt; }
  h2 { break-after: avoid; } .grafico, .legenda, .manchete { break-inside: avoid; }
  .tabela { overflow: visible; }
  table { font-size: 9pt; } thead { display: table-header-group; } tr { break-inside: avoid; }
}
)";

}  // namespace

std::string HistoryPage(const HistoryReport& report, const HistoryPageHeading& heading) {
  const std::vector<ChartDay> days = ChartDays(report.Lines);
  const std::string store =
      heading.StoreName.empty() ? "Loja sem nome no cadastro" : Escape(heading.StoreName);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Estoque · " +
      store + "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n" +
      std::string(kPatterns) + "<p class=\"loja\" id=\"loja\">" + store +
      "</p>\n<h1>Fechamentos do estoque</h1>\n<p class=\"gerada\">Página gerada em " +
      "<span id=\"gerada\">" + BrazilianDateTime(heading.MadeAt) + "</span></p>\n" + Headline(days);
  if (!days.empty()) {
    html += "<h2>Valor do estoque por dia</h2>\n" + ValueChart(days) + ValueLegend() +
            "<h2>Produtos de cada fechamento</h2>\n" + ProductsChart(days, report.Selected) +
            ProductsLegend(report.Selected);
  }
  html += "<h2>Dia a dia</h2>\n" + DayTable(report.Lines) + ProductSections(report.Lists) +
          "</body>\n</html>\n";
  return html;
}

}  // namespace zelcheck
