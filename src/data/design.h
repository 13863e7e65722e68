// The data module's design: the connections with their settings, the datasets' design SQL, the
// stock-history CREATE TABLE statement and the connection-lost counter (table names taken from
// Admin.ini are checked by datacore/sql_table_names.h). Pure values and functions; the data module
// applies them.
//
// Credentials are build-time values (CMake cache variables ZEL_STORE_DB_USER / _PASSWORD for the
// store's servers, ZEL_VENDOR_DB_USER / _PASSWORD for the vendor's), defaulting to the design's.
//
// The store's connections are listed once, in ConnectionDesigns(): the data module, its revival
// before a handler, the credentials and `zelcheck connections`, `sql` and `settings` all walk that
// table, so the rule that the online service may fail without stopping a handler lives in one row.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/admin_settings.h"
#include "datacore/sql_table_names.h"  // CheckTableName, for every user of the table settings

namespace zel {

struct ConnectionDesign {
  const char* Name;     // "MyConnection1", ...
  const char* Section;  // Admin.ini section ("" for MyEstoque, never configured)
  std::string Username;
  std::string Password;
  int ConnectionTimeout;  // seconds
  bool Pooling;
  bool Direct;  // false: through the client library
  // The settings fields of its section (null for MyEstoque, never configured).
  int32_t AdminSettings::*Port = nullptr;
  std::string AdminSettings::*Server = nullptr;
  std::string AdminSettings::*Database = nullptr;
  // No routine uses it: a failure to open it is written down and the handler goes on.
  bool MayFail = false;
  // Whether it has a connection-lost handler (routines/design: every one but MyQuorvan).
  bool LostHandler = true;
  // SENHAANTIGA of its section: "S" allows the pre-4.1 password method (null for MyEstoque).
  std::string AdminSettings::*AllowOldPassword = nullptr;

  // Whether the creation handler configures and opens it.
  bool Opened() const { return Port != nullptr; }
};

// Every connection of the data module: the four the creation handler opens, in its order
// (MyConnection1 [LOCAL], MyLoja [LOJA], MyQuorvan [QUORVAN], MyGerenciamento [GERENCIA]), then
// MyEstoque, never configured or opened.
std::span<const ConnectionDesign> ConnectionDesigns();
// The four the creation handler opens, in its order.
std::span<const ConnectionDesign> OpenedConnectionDesigns();
// The connection of that Admin.ini section (ASCII case ignored), or null.
const ConnectionDesign* ConnectionDesignOfSection(std::string_view section);

const ConnectionDesign& MyConnection1Design();
const ConnectionDesign& MyLojaDesign();
const ConnectionDesign& MyGerenciamentoDesign();
const ConnectionDesign& MyQuorvanDesign();
const ConnectionDesign& MyEstoqueDesign();

// Design SQL texts (two-line texts joined with a line break).
namespace design_sql {
inline constexpr std::string_view kFilial = "Select * from Filial";
inline constexpr std::string_view kLancaPagarFixa = "select * from lancapagarfixa\norder by data";
inline constexpr std::string_view kFornecedor = "Select * from Fornecedor\nOrder by Nome";
inline constexpr std::string_view kPagar = "Select * From Pagar";
inline constexpr std::string_view kEstoqueCliente = "select * from estoquecliente\norder by data";
inline constexpr std::string_view kMovimentacao = "select * from movimentacao";
inline constexpr std::string_view kEstoque = "select * from estoque\norder by controle";
inline constexpr std::string_view kProduto =
    "select controle,codigoproduto,descricao,precovenda,precocusto,quantidade,ativo,codigofilial,"
    "codigogrupo from produto\norder by codigoproduto";
inline constexpr std::string_view kTrabalhos = "Select * From Trabalhos\nOrder By Data";
inline constexpr std::string_view kNumeroCaixaLoja = "Select * From numerocaixaLoja\nOrder By Id";
inline constexpr std::string_view kTurno = "Select * from Turno\nOrder by controle";
inline constexpr std::string_view kAbre =
    "Select * from abrefechacaixa\nWHERE (DataAbertura=:Mdata) and ((Datafechamento is null) and "
    "(turno =:Mturno))";
inline constexpr std::string_view kConfiguracaoTable = "configuracao";
}  // namespace design_sql

// The stock-history table's CREATE TABLE statement: the 22 pieces joined, `table` as piece 2
// (between the statement's back quotes: see TableNameInsideQuotes).
std::string StockHistoryCreateStatement(std::string_view table);

// The connection-lost handlers' rule: five consultations in a row answer reconnect-and-execute
// (2), the sixth answers raise (0) and starts counting afresh. The counter is never reset on
// success.
class ConnectionLostCounter {
 public:
  int Consult();
  int Count() const { return count_; }

 private:
  int count_ = 0;
};

}  // namespace zel
