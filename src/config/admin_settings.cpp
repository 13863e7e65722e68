#include "config/admin_settings.h"

#include "config/ini_file.h"
#include "config/ini_values.h"
#include "config/settings_file.h"
#include "config/settings_location.h"
#include "config/vendor_mail.h"
#include "platform/machine_id.h"

namespace zel {
namespace {

// Reads one key after another in the order the fields are declared.
class SettingsReader {
 public:
  explicit SettingsReader(const IniFile& ini) : ini_(ini) {}

  void Section(std::string_view name) { section_ = name; }
  void Text(std::string_view key, std::string& field) {
    field = ini_.ReadString(section_, key, field);
  }
  void Integer(std::string_view key, int32_t& field) {
    field = IniTextToInteger(ini_.ReadString(section_, key, ""), 0);
  }
  void Number(std::string_view key, double& field) {
    field = IniTextToNumber(ini_.ReadString(section_, key, ""), 0);
  }
  void Flag(std::string_view key, bool& field) {
    field = IniTextToFlag(ini_.ReadString(section_, key, "1"));
  }
  // An override of a built-in value: absent or empty keeps `field`.
  bool Override(std::string_view key, std::string& field) {
    std::string value = ini_.ReadString(section_, key, "");
    if (value.empty()) return false;
    field = std::move(value);
    return true;
  }

 private:
  const IniFile& ini_;
  std::string_view section_;
};

}  // namespace

AdminSettings ParseAdminSettings(std::string_view ini_bytes) {
  const IniFile ini{std::string(ini_bytes)};
  SettingsReader r(ini);
  AdminSettings s;

  r.Section("LOCAL");
  r.Integer("PORTA", s.LocalPorta);
  r.Text("SERVIDOR", s.LocalServidor);
  r.Text("BANCO", s.LocalBanco);
  r.Text("TABELA", s.LocalTabela);
  r.Number("TROCO", s.Troco);
  r.Number("JUROSDIA", s.JurosDia);
  r.Text("SENHARECEBER", s.SenhaReceber);
  r.Text("SENHACAIXA", s.SenhaCaixa);
  r.Text("TRANSFERENCIA", s.Transferencia);
  r.Text("ATIVO", s.Ativo);
  r.Text("LANCAPAGARFIXA", s.LancaPagarFixa);
  r.Text("SISTEMANET", s.SistemaNet);

  r.Section("LOJA");
  r.Integer("PORTA", s.LojaPorta);
  r.Text("SERVIDOR", s.LojaServidor);
  r.Text("BANCO", s.LojaBanco);
  r.Text("TABELAESTOQUE", s.TabelaEstoque);

  r.Section("GERENCIA");
  r.Integer("PORTA", s.GerenciaPorta);
  r.Text("SERVIDOR", s.GerenciaServidor);
  r.Text("BANCO", s.GerenciaBanco);
  r.Text("TABELA", s.GerenciaTabela);

  r.Section("GERAL");
  r.Text("ENVIAEMAIL", s.EnviaEmail);
  r.Text("EMAIL1", s.Email1);
  r.Text("EMAIL2", s.Email2);
  r.Text("EMAIL3", s.Email3);
  r.Text("CONTATO1", s.Contato1);
  r.Text("CONTATO2", s.Contato2);
  r.Text("CONTATO3", s.Contato3);
  r.Text("RELATORIOPRODUTOSVENDIDOS", s.RelatorioProdutosVendidos);
  r.Text("RELATORIOMINIMO", s.RelatorioMinimo);
  r.Text("RELATORIOVENDASVENDEDOR", s.RelatorioVendasVendedor);
  r.Text("ENTRADAPRODUTOS", s.EntradaProdutos);
  r.Text("NAOHABILITADO01", s.NaoHabilitado01);
  r.Flag("SSL", s.UseSsl);
  r.Flag("TLS", s.UseTls);

  const VendorMailAccount& vendor = BuiltInVendorMail();
  s.SmtpHost = vendor.Host;
  s.SmtpPort = vendor.Port;
  s.SmtpSender = vendor.Sender;
  s.SmtpPassword = vendor.Password;
  r.Override("SMTPSERVIDOR", s.SmtpHost);
  r.Override("SMTPPORTA", s.SmtpPort);
  r.Override("SMTPREMETENTE", s.SmtpSender);
  s.SmtpAccount = SmtpAccountOfMailbox(s.SmtpSender);
  s.SmtpAccountSource =
      r.Override("SMTPCONTA", s.SmtpAccount) ? "Admin.ini [GERAL] SMTPCONTA" : kBuiltInSource;
  s.SmtpPasswordSource =
      r.Override("SMTPSENHA", s.SmtpPassword) ? "Admin.ini [GERAL] SMTPSENHA" : kBuiltInSource;

  r.Section("QUORVAN");
  r.Integer("PORTA", s.QuorvanPorta);
  r.Text("SERVIDOR", s.QuorvanServidor);
  r.Text("BANCO", s.QuorvanBanco);
  r.Text("TABELA", s.QuorvanTabela);
  return s;
}

AdminSettings ReadAdminSettingsFile(const std::string& path) {
  std::string bytes;
  int error = 0;
  if (path.empty() || !ReadSettingsFile(path, bytes, error)) bytes.clear();
  return ParseAdminSettings(bytes);
}

std::string AdminIniPath() {
  const std::string directory = SettingsDirectory();
  return directory.empty() ? std::string() : directory + "Admin.ini";
}

AdminSettings& Settings() {
  static AdminSettings settings;
  return settings;
}

void LoadAdminSettings() { Settings() = ReadAdminSettingsFile(AdminIniPath()); }

void ComputeMachineId(AdminSettings& settings) { settings.MachineId = ComputeMachineId(); }

}  // namespace zel
