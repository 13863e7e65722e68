// zelcheck settings [--ini PATH]: loads the settings the way the program does (by default from
// Admin.ini beside this program) and prints the path it read ("IniPath=") and whether a file was
// there ("IniExists=true/false"), then every field as "Field=value", one per line, in the file's
// key order, then the machine identifier and the mail account, then the credentials: the file
// looked for ("CredentialsPath="), whether it was read ("CredentialsFile=read", "missing", or the
// error that keeps the program from starting), and for each of the five connections and the mail
// account its user and password with where each came from ("...From=": the file's section and
// key, "Admin.ini [GERAL] ...", or "built-in"). Texts are shown in UTF-8, integers in decimal,
// numbers in their shortest exact form with "." and flags as true/false. Every password, also
// SenhaReceber and SenhaCaixa, is masked: "********" when set, empty when empty.
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli_options.h"
#include "command_registry.h"
#include "config/admin_settings.h"
#include "config/design_credentials.h"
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

int RunSettings(std::string path) {
  if (path.empty()) path = zel::AdminIniPath();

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
  p.Integer("LocalPorta", s.LocalPorta);
  p.Text("LocalServidor", s.LocalServidor);
  p.Text("LocalBanco", s.LocalBanco);
  p.Text("LocalTabela", s.LocalTabela);
  p.Number("Troco", s.Troco);
  p.Number("JurosDia", s.JurosDia);
  p.Secret("SenhaReceber", s.SenhaReceber);
  p.Secret("SenhaCaixa", s.SenhaCaixa);
  p.Text("Transferencia", s.Transferencia);
  p.Text("Ativo", s.Ativo);
  p.Text("LancaPagarFixa", s.LancaPagarFixa);
  p.Text("SistemaNet", s.SistemaNet);
  p.Integer("LojaPorta", s.LojaPorta);
  p.Text("LojaServidor", s.LojaServidor);
  p.Text("LojaBanco", s.LojaBanco);
  p.Text("TabelaEstoque", s.TabelaEstoque);
  p.Integer("GerenciaPorta", s.GerenciaPorta);
  p.Text("GerenciaServidor", s.GerenciaServidor);
  p.Text("GerenciaBanco", s.GerenciaBanco);
  p.Text("GerenciaTabela", s.GerenciaTabela);
  p.Text("EnviaEmail", s.EnviaEmail);
  p.Text("Email1", s.Email1);
  p.Text("Email2", s.Email2);
  p.Text("Email3", s.Email3);
  p.Text("Contato1", s.Contato1);
  p.Text("Contato2", s.Contato2);
  p.Text("Contato3", s.Contato3);
  p.Text("RelatorioProdutosVendidos", s.RelatorioProdutosVendidos);
  p.Text("RelatorioMinimo", s.RelatorioMinimo);
  p.Text("RelatorioVendasVendedor", s.RelatorioVendasVendedor);
  p.Text("EntradaProdutos", s.EntradaProdutos);
  p.Text("NaoHabilitado01", s.NaoHabilitado01);
  p.Flag("UseSsl", s.UseSsl);
  p.Flag("UseTls", s.UseTls);
  p.Integer("QuorvanPorta", s.QuorvanPorta);
  p.Text("QuorvanServidor", s.QuorvanServidor);
  p.Text("QuorvanBanco", s.QuorvanBanco);
  p.Text("QuorvanTabela", s.QuorvanTabela);
  p.Text("MachineId", s.MachineId);
  p.Text("SmtpHost", s.SmtpHost);
  p.Text("SmtpSender", s.SmtpSender);
  p.Text("SmtpAccount", s.SmtpAccount);
  p.Text("SmtpPort", s.SmtpPort);
  p.Path("CredentialsPath", credentials_path);
  p.Path("CredentialsFile", credentials_state);
  for (const zel::ConnectionDesign* design :
       {&zel::MyConnection1Design(), &zel::MyLojaDesign(), &zel::MyGerenciamentoDesign(),
        &zel::MyQuorvanDesign(), &zel::MyEstoqueDesign()}) {
    const zel::ConnectionLogin login = zel::LoginOf(*design, credentials);
    const std::string name = design->Name;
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
  zelcheck::AddIniOption(command, *path);
  return [path] { return RunSettings(*path); };
}

const zelcheck::RegisterCommand kSettings{"settings", "Show the settings as the program reads them",
                                          &SetupSettings};

}  // namespace
