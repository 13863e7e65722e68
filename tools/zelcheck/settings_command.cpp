// zelcheck settings [--ini PATH]: loads the settings the way the program does (by default from
// Admin.ini beside this program) and prints the path it read ("IniPath=") and whether a file was
// there ("IniExists=true/false"), then every field as "Field=value", one per line, in the file's
// key order, then the machine identifier and the mail account, then the credentials: the file
// looked for ("CredentialsPath="), whether it was read ("CredentialsFile=read", "missing", or the
// error that keeps the program from starting), and for each of the five connections and the mail
// account its user and password with where each came from ("...From=": the file's section and
// key, "Admin.ini [GERAL] ...", or "built-in"). Texts are shown in UTF-8, integers in decimal,
// numbers in their shortest exact form with "." and flags as true/false. Every password, also
// SenhaReceber and SenhaCaixa, is masked: "********" when set, empty when empty. The fields the
// file feeds are those of the key table (config/admin_ini_keys.h), printed in its order.
//
// zelcheck settings --check [--ini PATH] checks the files instead (config/admin_ini_check.h) and
// opens no connection: one line per problem in the compilers' form "PATH:LINE: texto" (Portuguese),
// also for a settings file or a credentials file the program cannot read; at most a fixed number of
// problems per file, then one line saying how many more; status 1 when there is any problem, else
// "PATH: nenhum problema encontrado" and status 0. The credentials file is checked too: its
// sections and keys, its logins left empty in a build without its own, who may open it. A stores
// file of `zelcheck chain` given with --ini is checked as such (tools/zelcheck/chain_stores.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "chain_stores.h"
#include "cli_options.h"
#include "command_registry.h"
#include "config/admin_ini_check.h"
#include "config/admin_ini_keys.h"
#include "config/admin_settings.h"
#include "config/design_credentials.h"
#include "config/settings_file.h"
#include "data/connection_credentials.h"
#include "platform/ansi_text.h"
#include "platform/exceptions.h"
#include "site_settings.h"

namespace {

class Printer {
 public:
  void Text(const char* field, const std::string& value) { Line(field, zel::AnsiToUtf8(value)); }
  void Integer(const char* field, int32_t value) { Line(field, std::to_string(value)); }
  void Number(const char* field, double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    Line(field, std::string(buffer, result.ptr));
  }
  // A file-system path, printed as its bytes.
  void Path(const char* field, const std::string& value) { Line(field, value); }
  void Flag(const char* field, bool value) { Line(field, value ? "true" : "false"); }
  void Secret(const std::string& field, const std::string& value) {
    Line(field.c_str(), value.empty() ? "" : "********");
  }

 private:
  void Line(const char* field, const std::string& value) {
    std::fwrite(field, 1, std::char_traits<char>::length(field), stdout);
    std::fputc('=', stdout);
    std::fwrite(value.data(), 1, value.size(), stdout);
    std::fputc('\n', stdout);
  }
};

// Prints one field of the settings the way its type and kind say.
struct FieldPrinter {
  Printer& p;
  const zel::AdminIniKey& key;
  const zel::AdminSettings& s;

  void operator()(std::string zel::AdminSettings::*field) const {
    if (key.Kind == zel::IniKeyKind::Secret)
      p.Secret(Name(), s.*field);
    else
      p.Text(Name().c_str(), s.*field);
  }
  void operator()(int32_t zel::AdminSettings::*field) const { p.Integer(Name().c_str(), s.*field); }
  void operator()(double zel::AdminSettings::*field) const { p.Number(Name().c_str(), s.*field); }
  void operator()(bool zel::AdminSettings::*field) const { p.Flag(Name().c_str(), s.*field); }
  std::string Name() const { return std::string(key.FieldName); }
};

// --check: the files only, no connection. One line per problem, "PATH:LINE: text" (or "PATH: text"
// for the file as a whole), at most kMaxReportedIniProblems per file and then one line with how
// many more; status 1 when there is any, else a line saying so and status 0.
int RunCheck(const std::string& path) {
  size_t problems = 0;
  const auto say = [&problems](const std::string& where, const std::string& ansi_text) {
    const std::string line = where + ": " + zel::AnsiToUtf8(ansi_text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    ++problems;
  };
  const auto say_all = [&say](const std::string& file, const zel::AdminIniCheck& check) {
    for (const zel::IniProblem& problem : check.Problems)
      say(problem.Line == 0 ? file : file + ":" + std::to_string(problem.Line), problem.Text);
    if (check.More > 0)
      say(file, "mais " + std::to_string(check.More) +
                    zel::Ansi(" problemas não mostrados: corrija os de cima e rode de novo"));
  };
  std::string bytes;
  int error = 0;
  if (!zel::ReadSettingsFile(path, bytes, error)) {
    say(path, zel::SettingsFileFailure(error) + zel::Ansi(": o programa usa os valores padrão"));
  } else if (zelcheck::LooksLikeChainStores(bytes)) {
    return zelcheck::CheckChainStoresFile(path, bytes);  // zelcheck chain's stores file
  } else {
    say_all(path, zel::CheckAdminIni(bytes));
  }
  // The credentials file beside it: the program stops at start when it cannot read it.
  const std::string credentials = zel::CredentialsPathBeside(path);
  std::string credentials_bytes;
  if (!zel::ReadSettingsFile(credentials, credentials_bytes, error)) {
    const bool missing = error == ENOENT || error == ENOTDIR;
    if (!missing || !zel::BuiltInCredentials())
      say(credentials, zel::CredentialsFileFailure(error));
  } else {
    say_all(credentials, zel::CheckCredentialsIni(credentials_bytes, zel::BuiltInCredentials()));
    struct stat facts {};
    if (::stat(credentials.c_str(), &facts) == 0)
      for (const std::string& problem : zel::CredentialsAccessProblems(
               facts.st_mode, facts.st_uid, ::geteuid(), zel::OperatorsGroup()))
        say(credentials, problem);
  }
  if (problems == 0) std::printf("%s: nenhum problema encontrado\n", path.c_str());
  if (std::fflush(stdout) != 0) return 1;
  return problems == 0 ? 0 : 1;
}

int RunSettings(std::string path, bool check) {
  if (path.empty()) path = zel::AdminIniPath();
  if (check) return RunCheck(path);

  const bool exists = zelcheck::IniFileFound(path, true);
  zel::AdminSettings s = zel::ReadAdminSettingsFile(path);
  zel::ComputeMachineId(s);
  // Shown whatever happens: the error is what the program would report at start.
  const std::string credentials_path = zel::CredentialsPathBeside(path);
  zel::DesignCredentials credentials;
  std::string credentials_state;
  try {
    credentials = zel::ReadDesignCredentials(credentials_path);
    credentials_state = credentials.Found() ? "read" : "missing";
  } catch (const zel::Exception& e) {
    credentials_state = zel::AnsiToUtf8(e.what());
  }
  zel::ApplyMailCredentials(credentials, s);

  Printer p;
  p.Path("IniPath", path);
  p.Flag("IniExists", exists);
  // Every key the file feeds, in the file's order; the mail account follows as a whole.
  for (const zel::AdminIniKey& key : zel::AdminIniKeys())
    if (!key.BuiltIn) std::visit(FieldPrinter{p, key, s}, key.Field);
  p.Text("MachineId", s.MachineId);
  p.Text("SmtpHost", s.SmtpHost);
  p.Text("SmtpSender", s.SmtpSender);
  p.Text("SmtpAccount", s.SmtpAccount);
  p.Text("SmtpPort", s.SmtpPort);
  p.Path("CredentialsPath", credentials_path);
  p.Path("CredentialsFile", credentials_state);
  for (const zel::ConnectionDesign& design : zel::ConnectionDesigns()) {
    const zel::ConnectionLogin login = zel::LoginOf(design, credentials);
    const std::string name = design.Name;
    p.Text((name + "User").c_str(), login.User);
    p.Path((name + "UserFrom").c_str(), login.UserSource);
    p.Secret(name + "Password", login.Password);
    p.Path((name + "PasswordFrom").c_str(), login.PasswordSource);
  }
  p.Path("SmtpAccountFrom", s.SmtpAccountSource);
  p.Secret("SmtpPassword", s.SmtpPassword);
  p.Path("SmtpPasswordFrom", s.SmtpPasswordSource);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

zelcheck::CommandRun SetupSettings(CLI::App& command) {
  auto path = std::make_shared<std::string>();
  auto check = std::make_shared<bool>(false);
  zelcheck::AddIniOption(command, *path);
  command.add_flag("--check", *check,
                   "Check the settings files instead (no connection): one line per problem, "
                   "status 1 when there is any");
  return [path, check] { return RunSettings(*path, *check); };
}

const zelcheck::RegisterCommand kSettings{"settings", "Show the settings as the program reads them",
                                          &SetupSettings};

}  // namespace
