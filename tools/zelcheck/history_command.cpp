// zelcheck history [--ini PATH] [--days N] [--still-closings N] [--batch] [--html FILE]: the
// store's stock history (TABELAESTOQUE on the store connection, opened from [LOJA] as the program
// opens it) summarised day by day over the last N days (default 40, today included), oldest first,
// one line per day and branch; a day without rows is a line with the note "no closing". Then the
// products at or below zero in the last closing and those that did not move over the last
// --still-closings closings (default 30). The groupings run on the server; the store's selection
// of products is counted on the local connection ([LOCAL]); nothing is written on any server.
//
// Output: with --batch, or when standard output is not a terminal, a header line and tab-separated
// lines per table; on a terminal, aligned columns. --html FILE also writes the page for the store
// owner.
// Exit status: 0; 1 when the settings, the server or the table cannot be read (the error on
// stderr) or the page cannot be written; 2 for a usage error.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cli_options.h"
#include "command_registry.h"
#include "config/admin_settings.h"
#include "data/connection_credentials.h"
#include "data/data_module.h"
#include "history_report.h"
#include "platform/ansi_text.h"
#include "platform/day_count.h"
#include "platform/exceptions.h"
#include "routines/completed_closing.h"
#include "routines/product_selection.h"
#include "routines/stock_history.h"
#include "site_settings.h"

namespace {

struct HistoryOptions {
  std::string IniPath;
  int Days = 40;
  int StillClosings = zelcheck::kDefaultStillClosings;
  bool Batch = false;
  std::string HtmlPath;
};

std::string OneLine(const std::string& text);

// What the local connection tells: the store's name for the page (`Nome` of the first
// configuracao row) and how many products the closing's selection (ATIVO) holds now. The report is
// still worth having without them: a failure is said on standard error and leaves them empty.
struct LocalFacts {
  std::string StoreName;
  std::int64_t Selected = 0;
};

LocalFacts ReadLocalFacts(zel::TDM& dm, const zel::AdminSettings& settings, bool name) {
  LocalFacts facts;
  try {
    dm.OpenLocal(settings);
    if (name) {
      dm.tbConfiguracao.Open();
      if (!dm.tbConfiguracao.Eof())
        facts.StoreName = dm.tbConfiguracao.FieldByName("Nome").AsString();
      dm.tbConfiguracao.Close();
    }
    facts.Selected = zel::SelectedProducts(dm, zel::ProductSelection(settings.Ativo));
    dm.MyConnection1.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr,
                 "zelcheck history: the store's name and product selection were not read "
                 "([LOCAL], configuracao, produto): %s\n",
                 OneLine(zel::AnsiToUtf8(e.what())).c_str());
  }
  return facts;
}

int Report(const HistoryOptions& options) {
  // The program starts with defaults when Admin.ini is missing; a check of the history would then
  // read some other server, so a missing file is an error here.
  if (!std::filesystem::is_regular_file(options.IniPath))
    throw zel::Exception("no settings file at " + zel::Utf8ToAnsi(options.IniPath) +
                         ": give its path with --ini");
  const zelcheck::SiteSettings site = zelcheck::LoadSiteSettings(options.IniPath);
  const zel::AdminSettings& settings = site.Settings;
  zel::TDM dm;
  zel::ApplyCredentials(dm, site.Credentials);
  try {
    dm.OpenStore(settings);
  } catch (const std::exception& e) {
    throw zel::Exception("cannot open the store connection to " + settings.LojaServidor + ":" +
                         std::to_string(settings.LojaPorta) + "/" + settings.LojaBanco +
                         " ([LOJA] of " + zel::Utf8ToAnsi(options.IniPath) + "): " + e.what());
  }
  const LocalFacts local = ReadLocalFacts(dm, settings, !options.HtmlPath.empty());
  const std::string& table = settings.TabelaEstoque;
  zelcheck::HistoryReport report;
  report.Selected = local.Selected;
  report.Lines = zelcheck::ReadHistoryLines(dm.MyLoja, table, options.Days,
                                            zel::ReadStockHistory(dm.MyLoja, table, options.Days),
                                            local.Selected);
  report.Lists = zelcheck::ReadProductLists(dm.MyLoja, table, options.StillClosings,
                                            zelcheck::UnfinishedDays(report.Lines));
  dm.MyLoja.Close();

  if (!options.HtmlPath.empty()) {
    zelcheck::HistoryPageHeading heading;
    heading.StoreName = zel::AnsiToUtf8(local.StoreName);
    heading.MadeAt = zel::Now();
    const std::string page = zelcheck::HistoryPage(report, heading);
    std::ofstream out(options.HtmlPath, std::ios::binary | std::ios::trunc);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr,
                   "zelcheck history: cannot write the page to %s: check the folder and its "
                   "permissions\n",
                   options.HtmlPath.c_str());
      return 1;
    }
  }
  zelcheck::PrintHistoryTables(stdout, report, options.Batch || ::isatty(STDOUT_FILENO) != 1);
  std::fflush(stdout);
  return 0;
}

// An error text on one line: the server's texts begin with a line break, and a line break of a
// message must not start a line of its own on the terminal.
std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    const bool blank = c == '\r' || c == '\n' || c == '\t' || c == ' ';
    if (!blank)
      line += c;
    else if (!line.empty() && line.back() != ' ')
      line += ' ';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

int RunHistory(HistoryOptions options) {
  if (options.IniPath.empty()) options.IniPath = zel::AdminIniPath();
  try {
    return Report(options);
  } catch (const std::exception& e) {
    // Server and settings texts are the system's Windows-1252; the terminal reads UTF-8.
    std::fprintf(stderr, "zelcheck history: %s\n", OneLine(zel::AnsiToUtf8(e.what())).c_str());
    return 1;
  }
}

zelcheck::CommandRun SetupHistory(CLI::App& command) {
  auto o = std::make_shared<HistoryOptions>();
  zelcheck::AddIniOption(command, o->IniPath);
  command.add_option("--days", o->Days, "Days to summarise, today included (default 40)")
      ->type_name("N")
      ->check(CLI::Range(1, zel::kStockHistoryMaxDays));
  command
      .add_option("--still-closings", o->StillClosings,
                  "Closings over which a product counts as not moving (default 30)")
      ->type_name("N")
      ->check(CLI::Range(2, zel::kStockHistoryMaxDays));
  command.add_flag("--batch", o->Batch, "Tab-separated lines with a header line");
  command.add_option("--html", o->HtmlPath, "Also write the page for the store owner to FILE")
      ->type_name("FILE");
  return [o] { return RunHistory(*o); };
}

const zelcheck::RegisterCommand kHistory{
    "history", "Show the stock history day by day, as a table or an HTML page", &SetupHistory};

}  // namespace
