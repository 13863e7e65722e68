/*
 * Holds the one table of Admin.ini keys and the list of its sections, and answers lookups into
 * them. Each entry ties a section and key to its kind, the default as the file spells it, the
 * field name printed for technicians and the AdminSettings member it fills. Entries whose empty
 * value stops the program also carry a need and a Portuguese sentence saying what then happens.
 * Readers walk the table in its own order, and FindAdminIniKey scans it front to back, so the
 * first entry matching both names wins.
 */
#include "config/admin_ini_keys.h"

#include <array>

#include "platform/ascii_case.h"

namespace zel {
namespace {

using K = IniKeyKind;
using N = IniKeyNeed;
using S = AdminSettings;

// Shared by the BANCO keys marked Always ([LOCAL], [LOJA], [GERENCIA]); [QUORVAN] BANCO stays
// Optional and has no such text.
constexpr std::string_view kNoDatabase =
    "a conexão abre sem banco e as consultas do programa falham (No database selected)";

// Fields in order: section, key, kind, default, field name, member, then optionally need, what
// empty means, BuiltIn, source member and secret home. For a key that is not BuiltIn the reader
// writes this default into the member whenever the key is absent. So after parsing, this column,
// not the AdminSettings initializer, decides the value. For example, a file without SENHACAIXA
// leaves SenhaCaixa as "PROVA" because of the "PROVA" here.
const AdminIniKey kKeys[] = {
    {"LOCAL", "PORTA", K::Port, "0", "LocalPorta", &S::LocalPorta},
    {"LOCAL", "SERVIDOR", K::Text, "", "LocalServidor", &S::LocalServidor},
    {"LOCAL", "BANCO", K::Text, "", "LocalBanco", &S::LocalBanco, N::Always, kNoDatabase},
    {"LOCAL", "TABELA", K::Text, "", "LocalTabela", &S::LocalTabela},
    {"LOCAL", "TROCO", K::Number, "0", "Troco", &S::Troco},
    {"LOCAL", "JUROSDIA", K::Number, "0", "JurosDia", &S::JurosDia},
    {"LOCAL", "SENHARECEBER", K::Secret, "PROVA", "SenhaReceber", &S::SenhaReceber},
    {"LOCAL", "SENHACAIXA", K::Secret, "PROVA", "SenhaCaixa", &S::SenhaCaixa},
    {"LOCAL", "TRANSFERENCIA", K::FlagSN, "S", "Transferencia", &S::Transferencia},
    {"LOCAL", "ATIVO", K::ChoiceAT, "T", "Ativo", &S::Ativo},
    {"LOCAL", "LANCAPAGARFIXA", K::FlagSN, "N", "LancaPagarFixa", &S::LancaPagarFixa},
    {"LOCAL", "SISTEMANET", K::FlagSN, "N", "SistemaNet", &S::SistemaNet},
    {"LOCAL", "SENHAANTIGA", K::FlagSN, "N", "LocalSenhaAntiga", &S::LocalSenhaAntiga},

    {"LOJA", "PORTA", K::Port, "0", "LojaPorta", &S::LojaPorta},
    {"LOJA", "SERVIDOR", K::Text, "", "LojaServidor", &S::LojaServidor},
    {"LOJA", "BANCO", K::Text, "", "LojaBanco", &S::LojaBanco, N::Always, kNoDatabase},
    {"LOJA", "TABELAESTOQUE", K::Text, "", "TabelaEstoque", &S::TabelaEstoque, N::Always,
     "o fechamento não tem onde gravar o estoque do dia e para com erro"},
    {"LOJA", "SENHAANTIGA", K::FlagSN, "N", "LojaSenhaAntiga", &S::LojaSenhaAntiga},

    {"GERENCIA", "PORTA", K::Port, "0", "GerenciaPorta", &S::GerenciaPorta},
    {"GERENCIA", "SERVIDOR", K::Text, "", "GerenciaServidor", &S::GerenciaServidor, N::Always,
     "o programa procura o servidor de gerência do fornecedor nesta máquina e a partida falha"},
    {"GERENCIA", "BANCO", K::Text, "", "GerenciaBanco", &S::GerenciaBanco, N::Always, kNoDatabase},
    {"GERENCIA", "TABELA", K::Text, "", "GerenciaTabela", &S::GerenciaTabela, N::Always,
     "o CREATE TABLE da partida não tem nome de tabela e a partida para com erro"},
    {"GERENCIA", "SENHAANTIGA", K::FlagSN, "N", "GerenciaSenhaAntiga", &S::GerenciaSenhaAntiga},

    {"GERAL", "ENVIAEMAIL", K::FlagSN, "S", "EnviaEmail", &S::EnviaEmail},
    {"GERAL", "EMAIL1", K::Address, "", "Email1", &S::Email1, N::WhenMailOn,
     "com ENVIAEMAIL=S o aviso do fechamento não é enviado, sem nenhuma mensagem"},
    {"GERAL", "EMAIL2", K::Address, "", "Email2", &S::Email2},
    {"GERAL", "EMAIL3", K::Address, "", "Email3", &S::Email3},
    {"GERAL", "CONTATO1", K::Text, "", "Contato1", &S::Contato1, N::WhenMailOn,
     "com ENVIAEMAIL=S o aviso do fechamento não é enviado, sem nenhuma mensagem"},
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
    {"GERAL", "SMTPSERVIDOR", K::Text, "", "SmtpHost", &S::SmtpHost, N::Optional, {}, true},
    {"GERAL", "SMTPPORTA", K::Port, "", "SmtpPort", &S::SmtpPort, N::Optional, {}, true},
    {"GERAL", "SMTPREMETENTE", K::Address, "", "SmtpSender", &S::SmtpSender, N::Optional, {}, true},
    {"GERAL",
     "SMTPCONTA",
     K::Text,
     "",
     "SmtpAccount",
     &S::SmtpAccount,
     N::Optional,
     {},
     true,
     &S::SmtpAccountSource},
    {"GERAL",
     "SMTPSENHA",
     K::Secret,
     "",
     "SmtpPassword",
     &S::SmtpPassword,
     N::Optional,
     {},
     true,
     &S::SmtpPasswordSource,
     "credenciais.ini [EMAIL] SENHA"},

    {"QUORVAN", "PORTA", K::Port, "0", "QuorvanPorta", &S::QuorvanPorta},
    {"QUORVAN", "SERVIDOR", K::Text, "", "QuorvanServidor", &S::QuorvanServidor},
    {"QUORVAN", "BANCO", K::Text, "", "QuorvanBanco", &S::QuorvanBanco},
    {"QUORVAN", "TABELA", K::Text, "", "QuorvanTabela", &S::QuorvanTabela},
    {"QUORVAN", "SENHAANTIGA", K::FlagSN, "N", "QuorvanSenhaAntiga", &S::QuorvanSenhaAntiga},
};

// Holds the five section names in file order; a section added to kKeys must be added here too,
// together with the array size.
constexpr std::array<std::string_view, 5> kSections = {"LOCAL", "LOJA", "GERENCIA", "GERAL",
                                                       "QUORVAN"};

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const AdminIniKey> AdminIniKeys() { return kKeys; }

// The span views the static array, so it stays valid for the whole run.
std::span<const std::string_view> AdminIniSections() { return kSections; }

// The same key name appears in several sections (PORTA, SERVIDOR, BANCO, SENHAANTIGA), so both
// names must match; for example, ("loja", "porta") finds the LojaPorta entry.
const AdminIniKey* FindAdminIniKey(std::string_view section, std::string_view key) {
  // A linear scan, cheap for a table this size; the pointer returned points into the static table.
  for (const AdminIniKey& k : kKeys)
    if (SameTextIgnoreCase(k.Section, section) && SameTextIgnoreCase(k.Key, key)) return &k;
  // The pair names no key of the table.
  return nullptr;
}

}  // namespace zel
