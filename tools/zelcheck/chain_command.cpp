// zelcheck chain --stores FILE [--ini PATH] [--date YYYY-MM-DD] [--days N] [--html PAGE] [--batch]
//                [--mail] [--parallel N]: every store of the owner's chain read from its own
// server at once (tools/zelcheck/chain_run.h): did it close the reference day (default yesterday,
// this machine's date), its last closing, stock value at cost and at sale and the change against
// the closing before, the products out of stock and not moving over the last N closings (default
// 30), or why it could not be read. Nothing is written on any server.
//
// FILE is the stores file (tools/zelcheck/chain_stores.h); its problems are said on standard
// error as `zelcheck settings --check` says them, and one that leaves a store out is a usage
// error. A file holding passwords that other users may read gets a warning. Logins a store does
// not name are the program's store login (credenciais.ini beside --ini).
//
// Output: with --batch, or when standard output is not a terminal, a header line and one
// tab-separated line per store; on a terminal, the aligned table. --html also writes the page;
// --mail sends the page to the [GERAL] contacts of --ini through the program's mail account.
// Stores that could not be read or did not close come first. Exit status: 0 when every store
// closed the reference day, 1 otherwise (or when the page or the mail failed), 2 for a usage
// error.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "brazilian_text.h"
#include "chain_report.h"
#include "chain_run.h"
#include "cli_options.h"
#include "command_registry.h"
#include "config/settings_file.h"
#include "data/connection_credentials.h"
#include "mail/mail_sender.h"
#include "platform/ansi_text.h"
#include "platform/exceptions.h"
#include "routines/store_mail_account.h"
#include "site_settings.h"
#include "text_lines.h"

namespace {

struct ChainOptions {
  std::string StoresPath, IniPath, Date, HtmlPath;
  int Days = 30;
  bool Batch = false, Mail = false;
  int Parallel = zelcheck::kChainDefaultParallel;
};

void Say(const std::string& utf8) { std::fprintf(stderr, "zelcheck chain: %s\n", utf8.c_str()); }

// Sends the page; false (said on standard error) when it could not be sent.
bool MailPage(const zel::AdminSettings& s, const zelcheck::ChainReport& report,
              const std::string& page) {
  zel::TMailSender mail;
  zel::UseStoreMailAccount(mail, s);
  mail.FromName = "DOVAZODUDO RA VAZAZUD";
  mail.Subject = zel::Utf8ToAnsi(zelcheck::ChainMailSubject(report));
  zel::AddStoreContacts(mail, s);
  if (mail.Header().ToList.empty()) {
    Say("--mail: nenhum destinatário (EMAIL1 a EMAIL3 em [GERAL] do Admin.ini)");
    return false;
  }
  mail.IsHTML = true;
  mail.Body = zelcheck::SplitLines(zel::Utf8ToAnsi(page));
  try {
    mail.Send(false);
  } catch (const zel::Exception& e) {
    Say("o e-mail não foi enviado: " + zel::AnsiToUtf8(e.Message()));
    return false;
  }
  return true;
}

int RunChain(const ChainOptions& o) {
  zel::TDateTime reference = zel::Today() - 1;
  if (!o.Date.empty() && !zel::TryIsoDate(o.Date, reference)) {
    Say("--date: '" + o.Date + "' não é uma data AAAA-MM-DD");
    return zelcheck::kUsageError;
  }
  std::string bytes;
  int error = 0;
  if (!zel::ReadSettingsFile(o.StoresPath, bytes, error)) {
    Say(o.StoresPath + ": " + zel::AnsiToUtf8(zel::SettingsFileFailure(error)));
    return zelcheck::kUsageError;
  }
  const zelcheck::ChainStoresFile file = zelcheck::ReadChainStores(bytes);
  bool unusable = false;
  for (const zelcheck::ChainFileProblem& problem : file.Problems) {
    std::fprintf(stderr, "%s:%zu: %s\n", o.StoresPath.c_str(), problem.Line,
                 zel::AnsiToUtf8(problem.Text).c_str());
    unusable = unusable || problem.Unusable;
  }
  if (unusable) {
    Say("corrija o arquivo de lojas (" + o.StoresPath + "); nenhuma loja foi lida");
    return zelcheck::kUsageError;
  }
  if (file.Stores.empty()) {
    Say("nenhuma loja em " + o.StoresPath);
    return zelcheck::kUsageError;
  }
  if (const auto warning = zelcheck::ChainPasswordExposure(o.StoresPath, file.HoldsPassword))
    Say("atenção: " + *warning);

  const zelcheck::SiteSettings site = zelcheck::LoadSiteSettings(o.IniPath, o.Mail);
  zelcheck::ChainReadSettings settings;
  settings.Reference = reference;
  settings.Days = o.Days;
  settings.StoresPath = o.StoresPath;
  const zel::ConnectionLogin login = zel::LoginOf(zel::MyLojaDesign(), site.Credentials);
  settings.DefaultLogin = {login.User, login.Password, login.UserSource};

  zelcheck::ChainReport report;
  report.Reference = reference;
  report.MadeAt = zel::Now();
  report.Stores = zelcheck::ReadChain(file.Stores, settings, o.Parallel);
  zelcheck::OrderChainStores(report.Stores);

  if (o.Batch || ::isatty(STDOUT_FILENO) != 1)
    zelcheck::PrintChainBatch(stdout, report);
  else
    zelcheck::PrintChainTable(stdout, report);
  std::fflush(stdout);

  bool delivered = true;
  if (!o.HtmlPath.empty() || o.Mail) {
    const std::string page = zelcheck::ChainPage(report);
    if (!o.HtmlPath.empty()) {
      std::ofstream out(o.HtmlPath, std::ios::binary | std::ios::trunc);
      out.write(page.data(), static_cast<std::streamsize>(page.size()));
      out.close();
      if (!out) {
        Say("não foi possível gravar a página em " + o.HtmlPath +
            ": confira a pasta e suas permissões");
        delivered = false;
      }
    }
    if (o.Mail) delivered = MailPage(site.Settings, report, page) && delivered;
  }
  const bool all_closed = report.ClosedCount() == report.Stores.size();
  return all_closed && delivered ? 0 : 1;
}

zelcheck::CommandRun SetupChain(CLI::App& command) {
  auto o = std::make_shared<ChainOptions>();
  command.add_option("--stores", o->StoresPath, "The chain's stores file (one section per store)")
      ->type_name("FILE")
      ->required();
  zelcheck::AddIniOption(command, o->IniPath);
  command.add_option("--date", o->Date, "The day to check (default: yesterday)")
      ->type_name("YYYY-MM-DD");
  command
      .add_option("--days", o->Days, "Closings a product's quantity must stay equal (default 30)")
      ->type_name("N")
      ->check(CLI::Range(2, 366));
  command.add_option("--html", o->HtmlPath, "Also write the page for the owner to PAGE")
      ->type_name("PAGE");
  command.add_flag("--batch", o->Batch, "Tab-separated lines with a header line");
  command.add_flag("--mail", o->Mail, "Send the page to the [GERAL] contacts of --ini");
  command.add_option("--parallel", o->Parallel, "Stores read at once (default 16)")
      ->type_name("N")
      ->check(CLI::Range(1, zelcheck::kChainMaxParallel));
  return [o] { return RunChain(*o); };
}

const zelcheck::RegisterCommand kChain{
    "chain", "Read every store of a chain: closed or not, stock value, products out of stock",
    &SetupChain};

}  // namespace
