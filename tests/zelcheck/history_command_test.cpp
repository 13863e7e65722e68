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
#include "routines/copy_journal.h"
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

// What the test knows of a day and branch beyond its rows: the note words the command adds for
// the journal and the store's selection ("copy unfinished", "fewer products").
using ExtraNotes = std::map<std::pair<int, double>, std::string>;

// The expected day lines for the last `days` days, computed from the rows (not by the command):
// sums over the latest copy of each product (rows without a code each count), empty figures on a
// line without a closing, a line for a branch (other than 0) that has rows on other days of the
// period but none on a day that another branch closed. `extra` adds note words to a day and branch
// (a day without rows gets a line for that branch).
std::vector<std::string> ExpectedLines(const std::vector<HistoryRow>& rows, int days,
                                       const std::map<int, std::string>& dates,
                                       const ExtraNotes& extra = {}) {
  std::vector<std::string> lines = {
      "date\tbranch\trows\tproducts\tcopies\tquantity\tcost_value\tsale_value\tfirst\tlast\tnote"};
  std::set<double> branches;
  for (const auto& r : rows)
    if (r.Ago >= 0 && r.Ago < days && *r.Branch != 0) branches.insert(*r.Branch);
  // The notes in the command's order: "no closing", the extra words, "duplicates".
  const auto noted = [&](int ago, double branch, const char* before, const char* after) {
    std::string note = before;
    const auto more = extra.find({ago, branch});
    if (more != extra.end()) note += (note.empty() ? "" : ", ") + more->second;
    if (*after != 0) note += (note.empty() ? "" : ", ") + std::string(after);
    return note;
  };
  for (int ago = days - 1; ago >= 0; --ago) {
    std::map<double, std::vector<const HistoryRow*>> by_branch;
    for (const auto& r : rows)
      if (r.Ago == ago) by_branch[*r.Branch].push_back(&r);
    if (by_branch.empty()) {
      std::string branch;
      for (const auto& [key, words] : extra)
        if (key.first == ago) branch = Sql(key.second);
      lines.push_back(dates.at(ago) + "\t" + branch + "\t\t\t\t\t\t\t\t\t" +
                      noted(ago, branch.empty() ? -1 : std::stod(branch), "no closing", ""));
      continue;
    }
    for (const auto& [branch, group] : by_branch) {
      std::map<double, int> per_code;
      std::map<double, const HistoryRow*> latest;  // the rows go in in order: the last is latest
      std::vector<const HistoryRow*> counted;
      int copies = 0;
      std::string first = "99:99:99", last;
      for (const HistoryRow* r : group) {
        copies = std::max(copies, r->Code ? ++per_code[*r->Code] : 1);
        if (r->Code)
          latest[*r->Code] = r;
        else
          counted.push_back(r);
        if (r->Hora) first = std::min(first, *r->Hora), last = std::max(last, *r->Hora);
      }
      for (const auto& [code, r] : latest) counted.push_back(r);
      double quantity = 0, cost = 0, sale = 0;
      for (const HistoryRow* r : counted) {
        if (r->Quantity) quantity += *r->Quantity;
        if (r->Quantity && r->Cost) cost += *r->Quantity * *r->Cost;
        if (r->Quantity && r->Price) sale += *r->Quantity * *r->Price;
      }
      lines.push_back(dates.at(ago) + "\t" + Sql(branch) + "\t" + std::to_string(group.size()) +
                      "\t" + std::to_string(per_code.size()) + "\t" + std::to_string(copies) +
                      "\t" + Fixed2(quantity) + "\t" + Fixed2(cost) + "\t" + Fixed2(sale) + "\t" +
                      first + "\t" + last + "\t" +
                      noted(ago, branch, "", copies > 1 ? "duplicates" : ""));
    }
    for (double branch : branches)
      if (branches.size() > 1 && by_branch.count(branch) == 0)
        lines.push_back(dates.at(ago) + "\t" + Sql(branch) + "\t\t\t\t\t\t\t\t\tno closing");
  }
  return lines;
}

// The batch output: the day lines, an empty line, the product lists.
std::vector<std::string> WithLists(std::vector<std::string> lines,
                                   const std::vector<std::string>& lists) {
  lines.push_back("");
  lines.push_back("list\tcount\tclosings\tproduct\tdescription\tquantity");
  lines.insert(lines.end(), lists.begin(), lists.end());
  return lines;
}

// The fixture's lists over its six closings (40, 5, 4, 2, 1 and 0 days ago): product 1 at -2 in
// today's; none unchanged in all six (product 1 alone 40 days ago).
const std::vector<std::string> kFixtureLists = {"out_of_stock\t1\t1\t1\tProduto\t-2.00",
                                                "not_moving\t0\t6\t\t\t"};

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
    EXPECT_EQ(Split(run.Out, '\n'), WithLists(ExpectedLines(rows_, days, dates_), kFixtureLists));
  }
  // Over the last five closings product 2 kept its quantity, 4, in each.
  const ShellRun run = History("--batch --days 6 --still-closings 5");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(Split(run.Out, '\n'),
            WithLists(ExpectedLines(rows_, 6, dates_),
                      {kFixtureLists[0], "not_moving\t1\t5\t2\tProduto\t4.00"}));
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
  // Aligned from the batch cells, each table on its own: text columns (date, first, last and
  // note; list and description) padded on the right, numbers on the left, two blanks between
  // columns, no trailing blanks.
  const auto aligned = [](const std::vector<std::string>& lines, bool (*text)(size_t)) {
    std::vector<std::vector<std::string>> cells;
    std::vector<size_t> width;
    for (const auto& line : lines) {
      cells.push_back(Split(line + "\t", '\t'));
      width.resize(std::max(width.size(), cells.back().size()));
    }
    for (auto& row : cells) {
      row.resize(width.size());
      for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    }
    std::string expected;
    for (const auto& row : cells) {
      std::string line;
      for (size_t c = 0; c < row.size(); ++c) {
        const std::string pad(width[c] - row[c].size(), ' ');
        line += (c > 0 ? "  " : "") + (text(c) ? row[c] + pad : pad + row[c]);
      }
      expected += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    }
    return expected;
  };
  std::vector<std::string> lists = {"list\tcount\tclosings\tproduct\tdescription\tquantity"};
  lists.insert(lists.end(), kFixtureLists.begin(), kFixtureLists.end());
  const std::string expected =
      aligned(ExpectedLines(rows_, 6, dates_), [](size_t c) { return c == 0 || c >= 8; }) + "\n" +
      aligned(lists, [](size_t c) { return c == 0 || c == 4; });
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

// The part of the page between `start` and the end of the element it opens.
std::string Section(const std::string& page, const std::string& start, const std::string& end) {
  const size_t from = page.find(start);
  if (from == std::string::npos) return {};
  return page.substr(from, page.find(end, from) - from);
}

// dd/mm/yyyy of an ISO date.
std::string DayMonthYear(const std::string& iso) {
  return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// One row of the page's day table as the browser writes it back: its class, then the cells in
// the page's order (date, cost, sale, products, note, time, branch), each labelled for the phone.
std::string PageRow(const std::string& row_class, const std::vector<std::string>& cells) {
  static const char* const kHeads[] = {"Data",       "Valor de custo", "Valor de venda", "Produtos",
                                       "Observação", "Hora",           "Filial"};
  std::string row = "<tr" + (row_class.empty() ? "" : " class=\"" + row_class + "\"") + ">";
  for (size_t c = 0; c < cells.size(); ++c) {
    const bool figure = c != 0 && c != 4;
    row += std::string("<td") + (figure ? " class=\"numero\"" : "") + " data-rotulo=\"" +
           kHeads[c] + "\">" + cells[c] + "</td>";
  }
  return row + "</tr>";
}

// The store as a closing left it on a bad week: the journal of copies holds a copy of yesterday
// (branch 1) and one of three days ago (no row written) still "copiando", a completed automatic
// copy four days ago and, five days ago, a failed manual copy redone; the selection (ATIVO=A)
// holds three products, so the day two days ago (two products per branch) is short.
class HistoryMarksTest : public HistoryCommandTest {
 protected:
  void SetUp() override {
    HistoryCommandTest::SetUp();
    store_.Exec(StoreDb::Store, CopyJournalCreateStatement());
    const auto copy = [&](int ago, const char* mode, const char* state) {
      store_.Exec(StoreDb::Store,
                  "INSERT INTO zel_transferencias (tabela, data, filial, modo, maquina, operador, "
                  "sessao, controle_antes, incremento, deslocamento, previstas, estado, linhas, "
                  "inicio) VALUES (LOWER(CONCAT(DATABASE(), '.estoque')), CURDATE() - INTERVAL " +
                      std::to_string(ago) + " DAY, 1, '" + mode +
                      "', 'CAIXA1', 'ana', 7, 0, 1, 1, " + "90, '" + state + "', NULL, NOW())");
    };
    copy(1, "manual", "copiando");
    copy(3, "automatico", "copiando");
    copy(4, "automatico", "concluida");
    copy(5, "manual", "copiando");
    copy(5, "manual", "concluida");
    // Another table's copy is not this one's.
    store_.Exec(StoreDb::Store,
                "INSERT INTO zel_transferencias (tabela, data, filial, modo, maquina, operador, "
                "sessao, controle_antes, incremento, deslocamento, previstas, estado, inicio) "
                "VALUES ('outro.estoque', CURDATE(), 1, 'manual', 'X', 'y', 1, 0, 1, 1, 9, "
                "'copiando', NOW())");
    store_.Exec(StoreDb::Local,
                "INSERT INTO produto (CodigoProduto, Descricao, quantidade, precovenda, "
                "precocusto, ativo) VALUES (1, 'Arroz', 1, 10, 7, 'S'), (2, 'Feijão', 1, 10, 7, "
                "'S'), (3, 'Café', 1, 10, 7, 'S'), (4, 'Velho', 1, 10, 7, 'N')");
    fs::create_directories(dir_ / "ativo");
    ini_ = store_.WriteIni((dir_ / "ativo").string(), "ATIVO=A", "");
  }

  const ExtraNotes marks_ = {{{1, 1}, "copy unfinished"},
                             {{3, 1}, "copy unfinished"},
                             {{2, 1}, "fewer products"},
                             {{2, 2}, "fewer products"}};
};

TEST_F(HistoryMarksTest, BatchLinesMarkUnfinishedCopiesShortDaysAndMissingBranches) {
  const ShellRun run = History("--batch --days 6 --still-closings 5");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  // Yesterday's unfinished copy is no closing to compare: over 40, 5, 4, 2 and 0 days ago,
  // product 2 is missing 40 days ago, so nothing counts as not moving.
  EXPECT_EQ(Split(run.Out, '\n'), WithLists(ExpectedLines(rows_, 6, dates_, marks_),
                                            {kFixtureLists[0], "not_moving\t0\t5\t\t\t"}));
}

// Headless Chromium with a fresh profile and nothing reaching out to the network; `what` is
// "--dump-dom" or "--screenshot=FILE".
ShellRun Chromium(const fs::path& profile, unsigned width, const std::string& what,
                  const fs::path& page) {
  return RunShell(
      "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--hide-scrollbars --user-data-dir='" +
      profile.string() + "' --window-size=" + std::to_string(width) + ",2400 " + what +
      " 'file://" + page.string() + "'");
}

// Measured by the browser on a copy of the page: every table cell, headline line, heading and
// legend key that lies outside the screen's width or whose text is cut, and a page wider than the
// screen. The result is a square at the screen's bottom right corner, green (#00c800) when there
// is none, red otherwise, whose text (transparent) lists them. (A headless browser lays out a page
// it dumps at least 500 px wide; a screenshot keeps the width asked for, so the phone's
// measurement is read from its picture.)
constexpr const char* kMeasure = R"(<script>
const bad = [], w = document.documentElement.clientWidth;
for (const e of document.querySelectorAll('td, th, .manchete p, h2, .legenda span')) {
  const r = e.getBoundingClientRect();
  if (r.left < -0.5 || r.right > w + 0.5) bad.push('fora: ' + e.textContent);
  if (e.scrollWidth > e.clientWidth + 1) bad.push('cortado: ' + e.textContent);
}
for (const e of document.querySelectorAll('.grafico svg')) {
  const r = e.getBoundingClientRect();
  if (r.left < -0.5 || r.right > w + 0.5) bad.push('grafico fora');
}
if (document.documentElement.scrollWidth > w) bad.push('largura ' + document.documentElement.scrollWidth);
const m = document.createElement('div');
m.id = 'medida';
m.textContent = bad.length ? bad.join(' | ') : 'ok';
m.style.cssText = 'position: fixed; right: 0; bottom: 0; width: 40px; height: 40px; ' +
  'overflow: hidden; color: transparent; background: ' + (bad.length ? '#c80000' : '#00c800');
document.body.appendChild(m);
</script>)";

TEST_F(HistoryMarksTest, ThePageTellsTheOwnerWhatHappenedAtPhoneAndDesktopWidth) {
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
  EXPECT_EQ(Split(run.Out, '\n'), WithLists(ExpectedLines(rows_, 40, dates_, marks_),
                                            {kFixtureLists[0], "not_moving\t0\t5\t\t\t"}));

  // Self-contained: the only address is the SVG namespace; made for phones and for print.
  const std::string html = test::FileText(page);
  EXPECT_EQ(Occurrences(html, "http"), Occurrences(html, "http://www.w3.org/2000/svg"));
  for (const char* external : {"src=", "href=", "url(http", "@import", "<script"})
    EXPECT_EQ(html.find(external), std::string::npos) << external;
  EXPECT_NE(html.find("<meta name=\"viewport\" content=\"width=device-width"), std::string::npos);
  EXPECT_NE(html.find("@media print"), std::string::npos);

  // The document as the browser built it, from a copy of the page that also measures where each
  // cell lies (kMeasure).
  std::string measured = html;
  measured.insert(measured.rfind("</body>"), kMeasure);
  const fs::path copy = dir_ / "measured.html";
  std::ofstream(copy, std::ios::binary) << measured;
  const ShellRun dom = Chromium(dir_ / "profile-dom", 1100, "--dump-dom", copy);
  ASSERT_EQ(dom.ExitCode, 0) << dom.Err;
  const std::string& out = dom.Out;
  EXPECT_EQ(Section(out, "<div id=\"medida\"", "</div>")
                .substr(Section(out, "<div id=\"medida\"", "</div>").find('>') + 1),
            "ok");
  EXPECT_NE(out.find("id=\"loja\">Loja São João &amp; Cia &lt;Centro&gt;</p>"), std::string::npos);
  EXPECT_THAT(Section(out, "<span id=\"gerada\">", "</span>"),
              testing::MatchesRegex("<span id=\"gerada\">[0-3][0-9]/[01][0-9]/20[0-9][0-9] "
                                    "[0-2][0-9]:[0-5][0-9]"));
  // No word of the machinery: the database, the table, copies, rows.
  const std::string database = store_.Rows(StoreDb::Store, "SELECT DATABASE()").at(0);
  const std::string body = out.substr(out.find("<body"));
  for (const std::string& word : {database, std::string("tabela "), std::string("Cópias"),
                                  std::string("Linhas"), std::string("zel_")})
    EXPECT_EQ(body.find(word), std::string::npos) << word;

  // The headline: today's closing at 18:45:12 (branch 1 only, branch 2 missing), R$ 108 at cost
  // and R$ 163 at sale against yesterday's R$ 17 at cost.
  const std::string today = DayMonthYear(dates_.at(0)), yesterday = DayMonthYear(dates_.at(1));
  const std::string headline = Section(out, "<div class=\"manchete\"", "</div>");
  for (const std::string& said :
       {"Último fechamento: <strong>" + today + " às 18:45</strong>",
        std::string("Estoque a preço de custo: <strong>R$&nbsp;108,00</strong>"),
        std::string("a preço de venda: <strong>R$&nbsp;163,00</strong>"),
        "Variação do custo: <strong>+535,3%</strong> desde o fechamento de " + yesterday,
        "o fechamento de " + today + " está incompleto",
        std::string("Nos últimos 40 dias: 35 sem fechamento, 5 incompletos, 1 fechado mais de uma "
                    "vez.")})
    EXPECT_NE(headline.find(said), std::string::npos) << said << "\n" << headline;

  // The day table, newest first, money first, cell by cell; within a day the lines come in
  // reverse too (branch 2 before branch 1).
  const std::string dash = "—";
  const auto date = [&](int ago) { return DayMonthYear(dates_.at(ago)); };
  const auto missing = [&](int ago) {
    return PageRow("sem-fechamento",
                   {date(ago), dash, dash, dash, "sem fechamento nesta filial", dash, "2"});
  };
  std::vector<std::string> rows = {
      missing(0),
      PageRow("", {date(0), "R$&nbsp;108,00", "R$&nbsp;163,00", "3", "", "18:45:12", "1"}),
      missing(1),
      PageRow("incompleto", {date(1), "R$&nbsp;17,00", "R$&nbsp;50,00", "3",
                             "cópia não concluída: 3 de 90 produtos", "07:30:04", "1"}),
      PageRow("incompleto", {date(2), "R$&nbsp;167,59", "R$&nbsp;248,57", "2",
                             "incompleto: 2 de 3 produtos do cadastro", "11:00:01", "2"}),
      PageRow("incompleto", {date(2), "R$&nbsp;43,00", "R$&nbsp;63,00", "2",
                             "incompleto: 2 de 3 produtos do cadastro", "10:00:01", "1"}),
      PageRow("sem-fechamento",
              {date(3), dash, dash, dash, "sem fechamento; cópia não concluída: 0 de 90 produtos",
               dash, "1"}),
      missing(4),
      PageRow("duplicados",
              {date(4), "R$&nbsp;147,88", "R$&nbsp;220,88", "4",
               "fechado 2 vezes (valor contado uma vez por produto); automático", "09:05:02", "1"}),
      missing(5),
      PageRow("", {date(5), "R$&nbsp;1.020.093,00", "R$&nbsp;1.016.130,00", "4", "manual",
                   "08:00:04", "1"}),
  };
  for (int ago = 6; ago < 40; ++ago)
    rows.push_back(
        PageRow("sem-fechamento", {date(ago), dash, dash, dash, "sem fechamento", dash, dash}));
  const std::string table = Section(out, "<table id=\"tabela\"", "</table>");
  size_t at = 0;
  for (const std::string& row : rows) {
    const size_t found = table.find(row, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << row << "\n" << table;
    at = found + row.size();
  }
  EXPECT_EQ(Occurrences(table, "<tr"), rows.size() + 1);  // and the header

  // The charts: the lines broken at the day without a closing, hollow points on the incomplete
  // days (all five closed days: a branch or products are missing on each), their bands, the
  // selection's line among the bars.
  const std::string values = Section(out, "<svg id=\"grafico-valores\"", "</svg>");
  const std::string products = Section(out, "<svg id=\"grafico-produtos\"", "</svg>");
  EXPECT_EQ(Occurrences(values, "<polyline class=\"linha custo\""), 2u);
  EXPECT_EQ(Occurrences(values, "<polyline class=\"linha venda\""), 2u);
  EXPECT_EQ(Occurrences(values, "<circle class=\"ponto custo vazado\""), 5u);
  EXPECT_EQ(Occurrences(values, "<rect class=\"ponto venda vazado\""), 5u);
  EXPECT_EQ(Occurrences(values, "<rect class=\"faixa sem-fechamento\""), 35u);
  EXPECT_EQ(Occurrences(values, "<rect class=\"faixa incompleto\""), 5u);
  EXPECT_NE(values.find(">R$&nbsp;1&nbsp;mi</text>"), std::string::npos) << values;
  EXPECT_NE(values.find("<title>" + date(4) +
                        ": R$&nbsp;147,88, incompleto, fechado mais de uma "
                        "vez</title>"),
            std::string::npos);
  EXPECT_EQ(Occurrences(products, "<rect class=\"barra incompleto\""), 5u);
  EXPECT_EQ(Occurrences(products, "<text class=\"marca sem-fechamento\""), 35u);
  EXPECT_EQ(Occurrences(products, "<line class=\"cadastro\""), 1u);

  // The product lists: product 1 at -2 in today's closing; nothing unchanged over the closings.
  EXPECT_NE(out.find("<h2 id=\"titulo-sem-estoque\">Produtos sem estoque no fechamento de " +
                     today + " (1)</h2>"),
            std::string::npos);
  EXPECT_NE(out.find("<tr><td data-rotulo=\"Produto\">Produto</td><td class=\"numero\" "
                     "data-rotulo=\"Código\">1</td><td class=\"numero\" "
                     "data-rotulo=\"Quantidade\">-2</td></tr>"),
            std::string::npos);
  EXPECT_NE(
      out.find("<h2 id=\"titulo-parados\">Produtos parados nos últimos 5 fechamentos (0)</h2>"),
      std::string::npos);

  // The pictures at desktop and phone width: nothing beyond the screen's edge or cut (the
  // measurement's square is green), and the marks drawn.
  for (const auto& [name, width] : {std::pair{"desktop", 1100u}, std::pair{"phone", 390u}}) {
    SCOPED_TRACE(name);
    const fs::path shot = artifacts / ("history-page-" + std::string(name) + ".png");
    fs::remove(shot);
    const ShellRun drawn = Chromium(dir_ / ("profile-" + std::string(name)), width,
                                    "--screenshot='" + shot.string() + "'", copy);
    ASSERT_EQ(drawn.ExitCode, 0) << drawn.Err;
    const PngPixels pixels = ReadPng(shot.string());
    EXPECT_EQ(pixels.Width, width);
    EXPECT_EQ(pixels.Count(0x00c800), 1600u) << "the layout's measurement failed: see " << shot;
    EXPECT_GT(pixels.Count(0xb35c00), 100u) << "the sale line and its points";
    EXPECT_GT(pixels.Count(0x1f5fa8), 50u) << "the cost line, its points, the headline's bar";
    EXPECT_GT(pixels.Count(0xfff6cc), 5000u) << "the rows and bands of the incomplete days";
    EXPECT_GT(pixels.Count(0xfbe5e5), 5000u) << "the rows of the days without a closing";
  }
}

}  // namespace
}  // namespace zel::test
