#include "config/admin_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "config/ini_file.h"
#include "config/ini_values.h"
#include "config/vendor_mail.h"
#include "platform/executable_path.h"
#include "platform/machine_id.h"

namespace zel {
namespace {

constexpr size_t kMaxSettingsFileSize = size_t{64} << 20;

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
  void Override(std::string_view key, std::string& field) {
    std::string value = ini_.ReadString(section_, key, "");
    if (!value.empty()) field = std::move(value);
  }

 private:
  const IniFile& ini_;
  std::string_view section_;
};

bool ReadRegularFile(const std::string& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  char buffer[65536];
  while (ok && bytes.size() < kMaxSettingsFileSize) {
    const size_t want = std::min(sizeof buffer, kMaxSettingsFileSize - bytes.size());
    const ssize_t n = read(fd, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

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
  r.Override("SMTPCONTA", s.SmtpAccount);
  r.Override("SMTPSENHA", s.SmtpPassword);

  r.Section("QUORVAN");
  r.Integer("PORTA", s.QuorvanPorta);
  r.Text("SERVIDOR", s.QuorvanServidor);
  r.Text("BANCO", s.QuorvanBanco);
  r.Text("TABELA", s.QuorvanTabela);
  return s;
}

AdminSettings ReadAdminSettingsFile(const std::string& path) {
  std::string bytes;
  if (path.empty() || !ReadRegularFile(path, bytes)) bytes.clear();
  return ParseAdminSettings(bytes);
}

std::string AdminIniPath() {
  const std::string directory = ExecutableDirectory();
  return directory.empty() ? std::string() : directory + "Admin.ini";
}

AdminSettings& Settings() {
  static AdminSettings settings;
  return settings;
}

void LoadAdminSettings() { Settings() = ReadAdminSettingsFile(AdminIniPath()); }

void ComputeMachineId(AdminSettings& settings) { settings.MachineId = ComputeMachineId(); }

}  // namespace zel
