#include "config/admin_ini_keys.h"

#include <array>

#include "platform/ascii_case.h"

namespace zel {
namespace {

using K = IniKeyKind;
using S = AdminSettings;

const AdminIniKey kKeys[] = {
    {"LOCAL", "PORTA", K::Port, "0", "LocalPorta", &S::LocalPorta},
    {"LOCAL", "SERVIDOR", K::Text, "", "LocalServidor", &S::LocalServidor},
    {"LOCAL", "BANCO", K::Text, "", "LocalBanco", &S::LocalBanco},
    {"LOCAL", "TABELA", K::Text, "", "LocalTabela", &S::LocalTabela},
    {"LOCAL", "TROCO", K::Number, "0", "Troco", &S::Troco},
    {"LOCAL", "JUROSDIA", K::Number, "0", "JurosDia", &S::JurosDia},
    {"LOCAL", "SENHARECEBER", K::Secret, "PROVA", "SenhaReceber", &S::SenhaReceber},
    {"LOCAL", "SENHACAIXA", K::Secret, "PROVA", "SenhaCaixa", &S::SenhaCaixa},
    {"LOCAL", "TRANSFERENCIA", K::FlagSN, "S", "Transferencia", &S::Transferencia},
    {"LOCAL", "ATIVO", K::ChoiceAT, "T", "Ativo", &S::Ativo},
    {"LOCAL", "LANCAPAGARFIXA", K::FlagSN, "N", "LancaPagarFixa", &S::LancaPagarFixa},
    {"LOCAL", "SISTEMANET", K::FlagSN, "N", "SistemaNet", &S::SistemaNet},

    {"LOJA", "PORTA", K::Port, "0", "LojaPorta", &S::LojaPorta},
    {"LOJA", "SERVIDOR", K::Text, "", "LojaServidor", &S::LojaServidor},
    {"LOJA", "BANCO", K::Text, "", "LojaBanco", &S::LojaBanco},
    {"LOJA", "TABELAESTOQUE", K::Text, "", "TabelaEstoque", &S::TabelaEstoque},

    {"GERENCIA", "PORTA", K::Port, "0", "GerenciaPorta", &S::GerenciaPorta},
    {"GERENCIA", "SERVIDOR", K::Text, "", "GerenciaServidor", &S::GerenciaServidor},
    {"GERENCIA", "BANCO", K::Text, "", "GerenciaBanco", &S::GerenciaBanco},
    {"GERENCIA", "TABELA", K::Text, "", "GerenciaTabela", &S::GerenciaTabela},

    {"GERAL", "ENVIAEMAIL", K::FlagSN, "S", "EnviaEmail", &S::EnviaEmail},
    {"GERAL", "EMAIL1", K::Text, "", "Email1", &S::Email1},
    {"GERAL", "EMAIL2", K::Text, "", "Email2", &S::Email2},
    {"GERAL", "EMAIL3", K::Text, "", "Email3", &S::Email3},
    {"GERAL", "CONTATO1", K::Text, "", "Contato1", &S::Contato1},
    {"GERAL", "CONTATO2", K::Text, "", "Contato2", &S::Contato2},
    {"GERAL", "CONTATO3", K::Text, "", "Contato3", &S::Contato3},
    {"GERAL", "RELATORIOPRODUTOSVENDIDOS", K::FlagSN, "S", "RelatorioProdutosVendidos",
     &S::RelatorioProdutosVendidos},
    {"GERAL", "RELATORIOMINIMO", K::FlagSN, "S", "RelatorioMinimo", &S::RelatorioMinimo},
    {"GERAL", "RELATORIOVENDASVENDEDOR", K::FlagSN, "S", "RelatorioVendasVendedor",
     &S::RelatorioVendasVendedor},
    {"GERAL", "ENTRADAPRODUTOS", K::FlagSN, "S", "EntradaProdutos", &S::EntradaProdutos},
    {"GERAL", "NAOHABILITADO01", K::Text, "", "NaoHabilitado01", &S::NaoHabilitado01},
    {"GERAL", "SSL", K::FlagOneZero, "1", "UseSsl", &S::UseSsl},
    {"GERAL", "TLS", K::FlagOneZero, "1", "UseTls", &S::UseTls},
    // The vendor's mail account, overridden for one site.
    {"GERAL", "SMTPSERVIDOR", K::Text, "", "SmtpHost", &S::SmtpHost, true},
    {"GERAL", "SMTPPORTA", K::Port, "", "SmtpPort", &S::SmtpPort, true},
    {"GERAL", "SMTPREMETENTE", K::Text, "", "SmtpSender", &S::SmtpSender, true},
    {"GERAL", "SMTPCONTA", K::Text, "", "SmtpAccount", &S::SmtpAccount, true,
     &S::SmtpAccountSource},
    {"GERAL", "SMTPSENHA", K::Secret, "", "SmtpPassword", &S::SmtpPassword, true,
     &S::SmtpPasswordSource, "credenciais.ini [EMAIL] SENHA"},

    {"QUORVAN", "PORTA", K::Port, "0", "QuorvanPorta", &S::QuorvanPorta},
    {"QUORVAN", "SERVIDOR", K::Text, "", "QuorvanServidor", &S::QuorvanServidor},
    {"QUORVAN", "BANCO", K::Text, "", "QuorvanBanco", &S::QuorvanBanco},
    {"QUORVAN", "TABELA", K::Text, "", "QuorvanTabela", &S::QuorvanTabela},
};

constexpr std::array<std::string_view, 5> kSections = {"LOCAL", "LOJA", "GERENCIA", "GERAL",
                                                       "QUORVAN"};

}  // namespace

std::span<const AdminIniKey> AdminIniKeys() { return kKeys; }

std::span<const std::string_view> AdminIniSections() { return kSections; }

const AdminIniKey* FindAdminIniKey(std::string_view section, std::string_view key) {
  for (const AdminIniKey& k : kKeys)
    if (SameTextIgnoreCase(k.Section, section) && SameTextIgnoreCase(k.Key, key)) return &k;
  return nullptr;
}

}  // namespace zel
