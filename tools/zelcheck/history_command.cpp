// zelcheck history [--ini PATH] [--days N] [--batch] [--html FILE]: the store's stock history
// (TABELAESTOQUE on the store connection, opened from [LOJA] as the program opens it) summarised
// day by day over the last N days (default 40, today included), oldest first, one line per day and
// branch; a day without rows is a line with the note "no closing". The grouping runs on the server
// in one SELECT; nothing is written anywhere on any server.
//
// Output: with --batch, or when standard output is not a terminal, a header line and tab-separated
// lines; on a terminal, aligned columns. --html FILE also writes the page for the store owner.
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
#include "routines/stock_history.h"
#include "site_settings.h"

namespace {

struct HistoryOptions {
  std::string IniPath;
  int Days = 40;
  bool Batch = false;
  std::string HtmlPath;
};

std::string OneLine(const std::string& text);

// The store's name for the page: `Nome` of the first configuracao row on the local connection,
// read as the closing reads it. A page without it is still worth having: a failure is said on
// standard error and gives the empty text.
std::string StoreName(zel::TDM& dm, const zel::AdminSettings& settings) {
  try {
    dm.OpenLocal(settings);
    dm.tbConfiguracao.Open();
    std::string name =
        dm.tbConfiguracao.Eof() ? std::string() : dm.tbConfiguracao.FieldByName("Nome").AsString();
    dm.tbConfiguracao.Close();
    dm.MyConnection1.Close();
    return name;
  } catch (const std::exception& e) {
    std::fprintf(stderr,
                 "zelcheck history: the store's name was not read ([LOCAL], configuracao): %s\n",
                 OneLine(zel::AnsiToUtf8(e.what())).c_str());
    return {};
  }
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
  const std::vector<zel::StockHistoryDay> days =
      zel::ReadStockHistory(dm.MyLoja, settings.TabelaEstoque, options.Days);
  dm.MyLoja.Close();

  if (!options.HtmlPath.empty()) {
    // The table as the statement names it: in the store's database unless it names its own.
    const std::string& table = settings.TabelaEstoque;
    zelcheck::HistoryPageHeading heading;
    heading.Where = zel::AnsiToUtf8(
        table.find('.') == std::string::npos ? settings.LojaBanco + "." + table : table);
    heading.StoreName = zel::AnsiToUtf8(StoreName(dm, settings));
    heading.MadeAt = zel::Now();
    const std::string page = zelcheck::HistoryPage(days, heading);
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
  zelcheck::PrintHistoryTable(stdout, days, options.Batch || ::isatty(STDOUT_FILENO) != 1);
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
  command.add_flag("--batch", o->Batch, "Tab-separated lines with a header line");
  command.add_option("--html", o->HtmlPath, "Also write the page for the store owner to FILE")
      ->type_name("FILE");
  return [o] { return RunHistory(*o); };
}

const zelcheck::RegisterCommand kHistory{
    "history", "Show the stock history day by day, as a table or an HTML page", &SetupHistory};

}  // namespace
