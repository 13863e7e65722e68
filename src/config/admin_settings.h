// AdminSettings: the site's settings, read once from Admin.ini (beside the executable, or /etc/zel/
// for the installed program: config/settings_location.h) before any connection opens, and read-only
// afterwards except `MachineId`.
//
// Reading never fails: a missing, unreadable or malformed file gives the defaults of every key it
// does not supply (profile rules in config/ini_file.h, value conversions in config/ini_values.h).
// Keys are read in this order: LOCAL, LOJA, GERENCIA, GERAL, QUORVAN, each in field order below;
// every key with its section, kind, default and field is in the table of config/admin_ini_keys.h.
//
// Mail account: the vendor's SMTP host, sender mailbox and port are build-time settings (CMake
// cache variables ZEL_VENDOR_SMTP_HOST, ZEL_VENDOR_SMTP_SENDER, ZEL_VENDOR_SMTP_PORT), which
// these [GERAL] keys may override for one site; an override key that is absent or empty keeps the
// built-in value:
//   SMTPSERVIDOR   SMTP submission host                      -> SmtpHost
//   SMTPPORTA      SMTP port (text; implicit TLS on "465")    -> SmtpPort
//   SMTPREMETENTE  sender (the vendor's finance mailbox)      -> SmtpSender
//   SMTPCONTA      SMTP account name; by default the sender with "@" replaced by "="
//                                                             -> SmtpAccount
//   SMTPSENHA      SMTP password; by default the vendor's     -> SmtpPassword
// The credentials file (config/design_credentials.h), when it names the account, overrides both.
#pragma once

#include <cstdint>
#include <string>

#include <string_view>
#include "platform/wipe_text.h"

namespace zel {

// The source named for a value the build supplied.
inline constexpr std::string_view kBuiltInSource = "built-in";

struct AdminSettings {
  // [LOCAL]
  int32_t LocalPorta = 0;
  std::string LocalServidor;
  std::string LocalBanco;
  std::string LocalTabela;
  double Troco = 0;
  double JurosDia = 0;
  std::string SenhaReceber = "PROVA";
  std::string SenhaCaixa = "PROVA";
  std::string Transferencia = "S";
  std::string Ativo = "T";
  std::string LancaPagarFixa = "N";
  std::string SistemaNet = "N";
  // SENHAANTIGA of each connection's section: "S" lets its login use the pre-4.1 password method
  // (a store server that still keeps such accounts); any other value refuses it.
  std::string LocalSenhaAntiga = "N";
  // [LOJA]
  int32_t LojaPorta = 0;
  std::string LojaServidor;
  std::string LojaBanco;
  std::string TabelaEstoque;
  std::string LojaSenhaAntiga = "N";
  // [GERENCIA]
  int32_t GerenciaPorta = 0;
  std::string GerenciaServidor;
  std::string GerenciaBanco;
  std::string GerenciaTabela;
  std::string GerenciaSenhaAntiga = "N";
  // [GERAL]
  std::string EnviaEmail = "S";
  std::string Email1;
  std::string Email2;
  std::string Email3;
  std::string Contato1;
  std::string Contato2;
  std::string Contato3;
  std::string RelatorioProdutosVendidos = "S";
  std::string RelatorioMinimo = "S";
  std::string RelatorioVendasVendedor = "S";
  std::string EntradaProdutos = "S";
  std::string NaoHabilitado01;
  bool UseSsl = true;
  bool UseTls = true;
  // [QUORVAN]
  int32_t QuorvanPorta = 0;
  std::string QuorvanServidor;
  std::string QuorvanBanco;
  std::string QuorvanTabela;
  std::string QuorvanSenhaAntiga = "N";

  // Not fed by the file: the machine identifier (host operation), empty until computed.
  std::string MachineId;

  // The vendor's mail account (built-in values, see above).
  std::string SmtpPort;
  std::string SmtpHost;
  std::string SmtpSender;
  std::string SmtpAccount;
  std::string SmtpPassword;
  // Where the account and password came from: kBuiltInSource, the Admin.ini key, or the
  // credentials file (config/design_credentials.h).
  std::string SmtpAccountSource = std::string(kBuiltInSource);
  std::string SmtpPasswordSource = std::string(kBuiltInSource);

  // The password does not outlive the record in memory.
  ~AdminSettings() { WipeText(SmtpPassword); }
};

// The settings a profile text gives (numbers read with the process-wide decimal separator).
AdminSettings ParseAdminSettings(std::string_view ini_bytes);

// The settings of the file at `path`; the defaults when it is missing, not a regular file or
// unreadable. At most the first 64 MiB of the file are read.
AdminSettings ReadAdminSettingsFile(const std::string& path);

// Why the existing file at `path` gives the defaults although it is there (Windows-1252): it cannot
// be read (config/settings_file.h), or it is UTF-16 text. Empty when it reads, or is missing.
std::string AdminIniReadProblem(const std::string& path);

// The settings directory (config/settings_location.h) followed by "Admin.ini"; empty when the
// directory is unknown.
std::string AdminIniPath();

// The process-wide record.
AdminSettings& Settings();

// Fills the process-wide record from AdminIniPath().
void LoadAdminSettings();

// Sets `MachineId` of the record from the host's network adapter (empty when there is none).
void ComputeMachineId(AdminSettings& settings);

}  // namespace zel
