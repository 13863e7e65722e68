// zelcheck history against a throwaway store: every column of every day compared with figures the
// test computes itself from the rows it wrote, the aligned terminal layout, the errors, that
// nothing is written, and the page rendered by a headless browser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "png_pixels.h"
#include "store_databases.h"
#include "support/file_text.h"
#include "support/shell_run.h"
#include "support/test_services.h"

namespace zel::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// One row of the stock history as the test writes it; `ago` counts days back from the server's
// today (negative: a future date); nullopt writes NULL.
struct HistoryRow {
  int Ago;
  std::optional<double> Branch, Code, Quantity, Cost, Price;
  std::optional<std::string> Hora;
};

std::string Sql(const std::optional<double>& v) {
  if (!v) return "NULL";
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", *v);
  return text;
}

std::string Fixed2(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", v);  // the test runs under the C locale
  return text;
}

const std::optional<double> kNull;

// The history: a clean day, a day where two of four products have a second copy, a day without
// rows, a day with two branches, a day with null quantity, cost, price and product code, today
// with a row without time; and rows outside every period asked for.
std::vector<HistoryRow> Fixture() {
  std::vector<HistoryRow> rows = {
      {5, 1, 1, 3, 7.00, 10.00, "08:00:01"},       {5, 1, 2, 4, 5.50, 8.25, "08:00:02"},
      {5, 1, 5, 1200, 850.00, 846.66, "08:00:04"}, {5, 1, 3, 0.5, 100.00, 150.00, "08:00:03"},
      {4, 1, 1, 3, 7.00, 10.00, "09:00:01"},       {4, 1, 2, 4, 5.50, 8.25, "09:00:02"},
      {4, 1, 3, 1, 100.00, 150.00, "09:00:03"},    {4, 1, 4, 12, 0.99, 1.49, "09:00:04"},
      {4, 1, 1, 2, 7.00, 10.00, "09:05:01"},       {4, 1, 2, 4, 5.50, 8.25, "09:05:02"},
      {2, 2, 1, 6, 7.10, 10.20, "11:00:00"},       {2, 2, 3, 1.25, 99.99, 149.90, "11:00:01"},
      {2, 1, 1, 3, 7.00, 10.00, "10:00:00"},       {2, 1, 2, 4, 5.50, 8.25, "10:00:01"},
      {1, 1, 1, kNull, 7.00, 10.00, "07:30:00"},   {1, 1, 2, 4, kNull, 8.25, "07:30:01"},
      {1, 1, 3, 2, 3.00, kNull, "07:30:02"},       {1, 1, kNull, 1, 1.00, 2.00, "07:30:03"},
      {1, 1, kNull, 5, 2.00, 3.00, "07:30:04"},    {0, 1, 1, -2, 7.00, 10.00, "18:45:10"},
      {0, 1, 2, 4, 5.50, 8.25, std::nullopt},      {0, 1, 3, 1, 100.00, 150.00, "18:45:12"},
      {40, 1, 1, 99, 1.00, 1.00, "12:00:00"},      {-1, 1, 1, 99, 1.00, 1.00, "12:00:00"},
  };
  return rows;
}

// The expected batch lines for the last `days` days, computed from the rows (not by the command).
std::vector<std::string> ExpectedLines(const std::vector<HistoryRow>& rows, int days,
                                       const std::map<int, std::string>& dates) {
  std::vector<std::string> lines = {
      "date\tbranch\trows\tproducts\tcopies\tquantity\tcost_value\tsale_value\tfirst\tlast\tnote"};
  for (int ago = days - 1; ago >= 0; --ago) {
    std::map<double, std::vector<const HistoryRow*>> by_branch;
    for (const auto& r : rows)
      if (r.Ago == ago) by_branch[*r.Branch].push_back(&r);
    if (by_branch.empty()) {
      lines.push_back(dates.at(ago) + "\t\t0\t0\t0\t0.00\t0.00\t0.00\t\t\tno closing");
      continue;
    }
    for (const auto& [branch, group] : by_branch) {
      std::map<double, int> per_code;
      int copies = 0;
      double quantity = 0, cost = 0, sale = 0;
      std::string first = "99:99:99", last;
      for (const HistoryRow* r : group) {
        copies = std::max(copies, r->Code ? ++per_code[*r->Code] : 1);
        if (r->Quantity) quantity += *r->Quantity;
        if (r->Quantity && r->Cost) cost += *r->Quantity * *r->Cost;
        if (r->Quantity && r->Price) sale += *r->Quantity * *r->Price;
        if (r->Hora) first = std::min(first, *r->Hora), last = std::max(last, *r->Hora);
      }
      char branch_text[32];
      std::snprintf(branch_text, sizeof branch_text, "%g", branch);
      lines.push_back(dates.at(ago) + "\t" + branch_text + "\t" + std::to_string(group.size()) +
                      "\t" + std::to_string(per_code.size()) + "\t" + std::to_string(copies) +
                      "\t" + Fixed2(quantity) + "\t" + Fixed2(cost) + "\t" + Fixed2(sale) + "\t" +
                      first + "\t" + last + "\t" + (copies > 1 ? "duplicates" : ""));
    }
  }
  return lines;
}

class HistoryCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zel-history-cmd-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& r : rows_) {
      store_.Exec(StoreDb::Store,
                  "INSERT INTO estoque (Codigoproduto, Quantidade, Data, Fechada, Hora, descricao, "
                  "codigofilial, custo, preco) VALUES (" +
                      Sql(r.Code) + ", " + Sql(r.Quantity) + ", CURDATE() - INTERVAL " +
                      std::to_string(r.Ago) + " DAY, 'F', " +
                      (r.Hora ? "'" + *r.Hora + "'" : "NULL") + ", 'Produto', " + Sql(r.Branch) +
                      ", " + Sql(r.Cost) + ", " + Sql(r.Price) + ")");
    }
    // A row without a date belongs to no day.
    store_.Exec(StoreDb::Store,
                "INSERT INTO estoque (Codigoproduto, Quantidade, codigofilial) "
                "VALUES (1, 1000, 1)");
    for (int ago = 0; ago < 40; ++ago)
      dates_[ago] =
          store_.Rows(StoreDb::Store, "SELECT CURDATE() - INTERVAL " + std::to_string(ago) + " DAY")
              .at(0);
    ini_ = store_.WriteIni(dir_.string(), "", "");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // zelcheck history under the Brazilian locale, where the C library writes a decimal comma.
  ShellRun History(const std::string& args, const std::string& ini = {}) const {
    return RunShell("LC_ALL=pt_BR.UTF-8 '" + std::string(ZELCHECK_PATH) + "' history --ini '" +
                    (ini.empty() ? ini_ : ini) + "' " + args + " </dev/null");
  }
  std::string IniWithTable(const std::string& table) const {
    std::string text = test::FileText(ini_);
    const std::string key = "TABELAESTOQUE=estoque";
    text.replace(text.find(key), key.size(), "TABELAESTOQUE=" + table);
    const fs::path path = dir_ / ("Admin-" + std::to_string(text.size()) + ".ini");
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  StoreDatabases store_;
  std::vector<HistoryRow> rows_ = Fixture();
  std::map<int, std::string> dates_;
  fs::path dir_;
  std::string ini_;
};

TEST_F(HistoryCommandTest, BatchLinesCarryEveryDayAndBranchWithFiguresSummedFromTheRows) {
  for (const auto& [args, days] :
       {std::pair{"--batch", 40}, std::pair{"--batch --days 6", 6}, std::pair{"--days 1", 1}}) {
    SCOPED_TRACE(args);
    const ShellRun run = History(args);  // not a terminal: batch lines also without --batch
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(Split(run.Out, '\n'), ExpectedLines(rows_, days, dates_));
  }
}

TEST_F(HistoryCommandTest, ReadsWithoutWritingAnything) {
  const auto checksum = [&] { return store_.Rows(StoreDb::Store, "CHECKSUM TABLE estoque"); };
  const auto before = checksum();
  ASSERT_EQ(History("--batch").ExitCode, 0);
  EXPECT_EQ(checksum(), before);
  // The program's start-up would create the management server's table; this command must not.
  EXPECT_EQ(store_.Rows(StoreDb::Management, "SHOW TABLES LIKE 'estoque2024'").size(), 0u);
}

TEST_F(HistoryCommandTest, OnATerminalTheColumnsLineUp) {
  const std::string command = "LC_ALL=pt_BR.UTF-8 '" + std::string(ZELCHECK_PATH) +
                              "' history --days 6 --ini '" + ini_ + "'";
  const ShellRun run = RunShell("script -qec \"" + command + "\" /dev/null");
  ASSERT_EQ(run.ExitCode, 0) << run.Out;
  std::string out = run.Out;
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  // Aligned from the batch cells: text columns (date, first, last, note) padded on the right,
  // numbers on the left, two blanks between columns, no trailing blanks.
  std::vector<std::vector<std::string>> cells;
  for (const auto& line : ExpectedLines(rows_, 6, dates_)) {
    cells.push_back(Split(line + "\t", '\t'));
    cells.back().resize(11);
  }
  std::array<size_t, 11> width{};
  for (const auto& row : cells)
    for (size_t c = 0; c < 11; ++c) width[c] = std::max(width[c], row[c].size());
  std::string expected;
  for (const auto& row : cells) {
    std::string line;
    for (size_t c = 0; c < 11; ++c) {
      const std::string pad(width[c] - row[c].size(), ' ');
      const bool text = c == 0 || c >= 8;
      line += (c > 0 ? "  " : "") + (text ? row[c] + pad : pad + row[c]);
    }
    expected += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
  }
  EXPECT_EQ(out, expected);
}

TEST_F(HistoryCommandTest, FailuresExitWithOneAndSayWhatWentWrong) {
  struct Case {
    const char* name;
    std::string ini;
    std::string args;
    std::string message;
  };
  std::string unreachable = test::FileText(ini_);
  const std::string port = "PORTA=" + std::to_string(MySqlServer().Port);
  // [LOJA] is the second section; only its port changes.
  unreachable.replace(unreachable.find(port, unreachable.find("[LOJA]")), port.size(), "PORTA=1");
  std::ofstream(dir_ / "unreachable.ini", std::ios::binary) << unreachable;
  const Case cases[] = {
      {"server unreachable", (dir_ / "unreachable.ini").string(), "",
       "cannot open the store connection to 127.0.0.1:1/"},
      {"settings file missing", (dir_ / "nowhere.ini").string(), "", "no settings file at"},
      {"table missing", IniWithTable("nao_existe"), "", "nao_existe"},
      {"table not set", IniWithTable(""), "", "TABELAESTOQUE"},
      {"name breaking out of its quotes", IniWithTable("estoque` union select 1"), "",
       "inválido em [LOJA] TABELAESTOQUE do Admin.ini: 'estoque` union select 1'"},
      {"page not writable", ini_, "--html /nonexistent-dir/page.html",
       "/nonexistent-dir/page.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShellRun run = History("--batch " + c.args, c.ini);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("zelcheck history: "), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
    // One line, also when the server's text carries line breaks.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(run.Err.find('\r'), std::string::npos) << run.Err;
  }
  for (const char* args : {"--days 0", "--days 3661", "--days x", "--html", "--bogus"}) {
    SCOPED_TRACE(args);
    const ShellRun run = History(args);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find("Run with --help"), std::string::npos) << run.Err;
  }
}

// How often `needle` occurs in `text`.
size_t Occurrences(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++count;
  return count;
}

// Headless Chromium with a fresh profile and nothing reaching out to the network; `what` is
// "--dump-dom" or "--screenshot=FILE".
ShellRun Chromium(const fs::path& profile, const std::string& what, const fs::path& page) {
  return RunShell(
      "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--user-data-dir='" +
      profile.string() + "' --window-size=1100,2000 " + what + " 'file://" + page.string() + "'");
}

// A figure the Brazilian way, written here from the digits: thousands point, decimal comma;
// `places` decimals, or up to three without trailing zeros when `places` is negative.
std::string Brazilian(double value, int places) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", places < 0 ? 3 : places, value);
  std::string digits = text, decimals;
  if (const size_t point = digits.find('.'); point != std::string::npos) {
    decimals = digits.substr(point + 1);
    digits.resize(point);
  }
  if (places < 0) decimals.erase(decimals.find_last_not_of('0') + 1);
  const bool negative = digits[0] == '-';
  if (negative) digits.erase(0, 1);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ".");
  return (negative ? "-" : "") + digits + (decimals.empty() ? "" : "," + decimals);
}

// The page's cells of one batch line: dd/mm/yyyy, money with "R$" and a no-break space (as the
// browser writes it back), "—" for every figure of a day without a closing and for a missing time.
std::string PageRow(const std::string& batch_line) {
  std::vector<std::string> cells = Split(batch_line + "\t", '\t');
  cells.resize(11);
  const std::string& iso = cells[0];
  cells[0] = iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
  const bool closed = cells[10] != "no closing";
  for (size_t c = 1; c <= 9; ++c) {
    if (!closed || cells[c].empty()) {
      cells[c] = "—";
    } else if (c == 5) {
      cells[c] = Brazilian(std::stod(cells[c]), -1);
    } else if (c == 6 || c == 7) {
      cells[c] = "R$&nbsp;" + Brazilian(std::stod(cells[c]), 2);
    }
  }
  cells[10] = !closed ? "sem fechamento" : cells[10] == "duplicates" ? "duplicados" : "";
  std::string row;
  for (size_t c = 0; c < cells.size(); ++c)
    row += std::string(c == 0 || c == 10 ? "<td>" : "<td class=\"numero\">") + cells[c] + "</td>";
  return row;
}

// The part of the page between `start` and the end of the element it opens.
std::string Section(const std::string& page, const std::string& start, const std::string& end) {
  const size_t from = page.find(start);
  if (from == std::string::npos) return {};
  return page.substr(from, page.find(end, from) - from);
}

TEST_F(HistoryCommandTest, ThePageRendersInABrowserForABrazilianOwner) {
  ASSERT_EQ(RunShell("command -v chromium").ExitCode, 0)
      << "chromium missing (scripts/setup.sh installs it)";
  // The store's name, "Loja São João & Cia <Centro>" in the store's Windows-1252.
  store_.Exec(StoreDb::Local,
              "INSERT INTO configuracao (Nome) VALUES "
              "(X'4C6F6A612053E36F204A6FE36F202620436961203C43656E74726F3E')");
  const fs::path artifacts = ZEL_TEST_ARTIFACTS_DIR;
  fs::create_directories(artifacts);
  const fs::path page = artifacts / "history-page.html";
  fs::remove(page);
  const ShellRun run = History("--batch --html '" + page.string() + "'");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  // The terminal's lines stay machine-readable: ISO dates, points, no money sign.
  EXPECT_EQ(Split(run.Out, '\n'), ExpectedLines(rows_, 40, dates_));

  // Self-contained: the only address is the SVG namespace; made for phones and for print.
  const std::string html = test::FileText(page);
  EXPECT_EQ(Occurrences(html, "http"), Occurrences(html, "http://www.w3.org/2000/svg"));
  for (const char* external : {"src=", "href=", "url(http", "@import"})
    EXPECT_EQ(html.find(external), std::string::npos) << external;
  EXPECT_NE(html.find("<meta name=\"viewport\" content=\"width=device-width"), std::string::npos);
  EXPECT_NE(html.find("@media print"), std::string::npos);

  // The document as the browser built it.
  const ShellRun dom = Chromium(dir_ / "profile-dom", "--dump-dom", page);
  ASSERT_EQ(dom.ExitCode, 0) << dom.Err;
  EXPECT_NE(dom.Out.find("id=\"loja\">Loja São João &amp; Cia &lt;Centro&gt;</p>"),
            std::string::npos);
  EXPECT_THAT(Section(dom.Out, "<span id=\"gerada\">", "</span>"),
              testing::MatchesRegex("<span id=\"gerada\">[0-3][0-9]/[01][0-9]/20[0-9][0-9] "
                                    "[0-2][0-9]:[0-5][0-9]"));
  // Both charts: the lines broken at the day without a closing, one bar per closed day, the
  // marks, and axis labels a person reads ("R$ 1 mi", not 1000000).
  const std::string values = Section(dom.Out, "<svg id=\"grafico-valores\"", "</svg>");
  const std::string rows = Section(dom.Out, "<svg id=\"grafico-linhas\"", "</svg>");
  EXPECT_EQ(Occurrences(values, "<polyline class=\"linha custo\""), 2u);
  EXPECT_EQ(Occurrences(values, "<polyline class=\"linha venda\""), 2u);
  EXPECT_EQ(Occurrences(values, "<circle class=\"ponto custo\""), 5u);
  EXPECT_EQ(Occurrences(values, "<rect class=\"ponto venda\""), 5u);
  EXPECT_NE(values.find(">R$&nbsp;1&nbsp;mi</text>"), std::string::npos) << values;
  EXPECT_EQ(values.find(">1000000<"), std::string::npos);
  EXPECT_EQ(Occurrences(rows, "<rect class=\"barra\""), 4u);
  EXPECT_EQ(Occurrences(rows, "<rect class=\"barra duplicados\""), 1u);
  EXPECT_EQ(Occurrences(rows, "<text class=\"marca sem-fechamento\""), 35u);
  EXPECT_EQ(Occurrences(dom.Out, "<tr class=\"sem-fechamento\">"), 35u);
  EXPECT_EQ(Occurrences(dom.Out, "<tr class=\"duplicados\">"), 1u);
  // Every batch line's figures stand in the page's table, cell by cell, written the Brazilian way.
  const std::vector<std::string> lines = ExpectedLines(rows_, 40, dates_);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string row = PageRow(lines[i]);
    EXPECT_NE(dom.Out.find(row), std::string::npos) << row;
  }
  EXPECT_NE(dom.Out.find("R$&nbsp;1.020.093,00"), std::string::npos) << "thousands points";

  // The pictures at desktop and at phone width: the duplicated day's bar, the marked days' bands,
  // both lines and the table were drawn, and nothing is wider than the phone's screen.
  for (const auto& [name, width] : {std::pair{"desktop", 1100u}, std::pair{"phone", 390u}}) {
    SCOPED_TRACE(name);
    const fs::path shot = artifacts / ("history-page-" + std::string(name) + ".png");
    fs::remove(shot);
    const ShellRun drawn = RunShell(
        "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--hide-scrollbars --user-data-dir='" +
        (dir_ / ("profile-" + std::string(name))).string() +
        "' --window-size=" + std::to_string(width) + ",2400 --screenshot='" + shot.string() +
        "' 'file://" + page.string() + "'");
    ASSERT_EQ(drawn.ExitCode, 0) << drawn.Err;
    const PngPixels pixels = ReadPng(shot.string());
    EXPECT_EQ(pixels.Width, width);
    // The phone's chart opens on its latest days, where the closings are.
    EXPECT_GT(pixels.Count(0xb35c00), 100u) << "the sale line, its points, the duplicates' dots";
    EXPECT_GT(pixels.Count(0x1f5fa8), 50u) << "the cost line and its points";
    EXPECT_GT(pixels.Count(0x6b8fc2), 300u) << "the closed days' bars";
    EXPECT_GT(pixels.Count(0xfbe5e5), 5000u) << "the rows of the days without a closing";
  }
}

}  // namespace
}  // namespace zel::test
