/*
 * Holds the connection designs in one static table and derives everything else from it: lookups by
 * name for the named accessors, and by Admin.ini section over the first four rows only. It also
 * builds the stock-history CREATE TABLE text and applies the counting rule of the connection-lost
 * handlers.
 */
#include "data/design.h"

#include <stdexcept>

#include "platform/ascii_case.h"

#ifndef ZEL_STORE_DB_USER
#define ZEL_STORE_DB_USER "root"
#endif
#ifndef ZEL_STORE_DB_PASSWORD
#define ZEL_STORE_DB_PASSWORD "vex5813"
#endif
#ifndef ZEL_VENDOR_DB_USER
#define ZEL_VENDOR_DB_USER "qaiysfrqrgoinfo"
#endif
#ifndef ZEL_VENDOR_DB_PASSWORD
#define ZEL_VENDOR_DB_PASSWORD "Ventania4927"
#endif

namespace zel {

namespace {

using S = AdminSettings;

// Row order matters: OpenedConnectionDesigns takes the first four rows, so MyEstoque must stay
// last. Its row leaves the settings pointers null, which makes Opened() false.
const ConnectionDesign kDesigns[] = {
    {"MyConnection1", "LOCAL", ZEL_STORE_DB_USER, ZEL_STORE_DB_PASSWORD, 120, true, true,
     &S::LocalPorta, &S::LocalServidor, &S::LocalBanco, false, true, &S::LocalSenhaAntiga},
    {"MyLoja", "LOJA", ZEL_STORE_DB_USER, ZEL_STORE_DB_PASSWORD, 120, false, true, &S::LojaPorta,
     &S::LojaServidor, &S::LojaBanco, false, true, &S::LojaSenhaAntiga},
    {"MyQuorvan", "QUORVAN", ZEL_VENDOR_DB_USER, ZEL_VENDOR_DB_PASSWORD, 120, false, false,
     &S::QuorvanPorta, &S::QuorvanServidor, &S::QuorvanBanco, /*MayFail=*/true,
     /*LostHandler=*/false, &S::QuorvanSenhaAntiga},
    {"MyGerenciamento", "GERENCIA", ZEL_VENDOR_DB_USER, ZEL_VENDOR_DB_PASSWORD, 200, false, true,
     &S::GerenciaPorta, &S::GerenciaServidor, &S::GerenciaBanco, false, true,
     &S::GerenciaSenhaAntiga},
    {"MyEstoque", "", ZEL_STORE_DB_USER, ZEL_STORE_DB_PASSWORD, 120, false, true},
};

// Linear search by exact name. An unknown name throws std::logic_error instead of returning null.
const ConnectionDesign& Named(std::string_view name) {
  for (const ConnectionDesign& d : kDesigns)
    if (name == d.Name) return d;
  throw std::logic_error("no connection design " + std::string(name));
}

}  // namespace

std::span<const ConnectionDesign> ConnectionDesigns() { return kDesigns; }

std::span<const ConnectionDesign> OpenedConnectionDesigns() { return ConnectionDesigns().first(4); }

// Only the four opened rows are searched, so MyEstoque's empty section is never compared. For
// example, "loja" finds MyLoja.
const ConnectionDesign* ConnectionDesignOfSection(std::string_view section) {
  for (const ConnectionDesign& d : OpenedConnectionDesigns())
    if (SameTextIgnoreCase(section, d.Section)) return &d;
  return nullptr;
}

const ConnectionDesign& MyConnection1Design() { return Named("MyConnection1"); }
const ConnectionDesign& MyLojaDesign() { return Named("MyLoja"); }
const ConnectionDesign& MyGerenciamentoDesign() { return Named("MyGerenciamento"); }
const ConnectionDesign& MyQuorvanDesign() { return Named("MyQuorvan"); }
const ConnectionDesign& MyEstoqueDesign() { return Named("MyEstoque"); }

// The table name goes between the opening back quote and the "` ( " piece and is appended as
// given, for example "CREATE TABLE if not exists `x` ( `Controle` ...".
std::string StockHistoryCreateStatement(std::string_view table) {
  static const char* const kAfterName[] = {
      "` ( ",
      "`Controle` INT(11) NOT NULL AUTO_INCREMENT, ",
      "`Codigoproduto` DOUBLE NULL DEFAULT NULL, ",
      "`Quantidade` DOUBLE NULL DEFAULT NULL, ",
      "`Data` DATE NULL DEFAULT NULL, ",
      "`Fechada` VARCHAR(3) NULL DEFAULT NULL, ",
      "`Hora` TIME NULL DEFAULT NULL, ",
      "`descricao` VARCHAR(100) NULL DEFAULT NULL, ",
      "`produto` VARCHAR(100) NULL DEFAULT NULL, ",
      "`codigofilial` FLOAT NULL DEFAULT NULL, ",
      "`custo` DECIMAL(10,2) NULL DEFAULT NULL, ",
      "`preco` DECIMAL(10,2) NULL DEFAULT NULL, ",
      "`ncm` VARCHAR(10) NULL DEFAULT NULL, ",
      "`cest` VARCHAR(10) NULL DEFAULT NULL, ",
      "PRIMARY KEY (`Controle`) ",
      ") ",
      "COLLATE='latin1_swedish_ci' ",
      "ENGINE=MyISAM ",
      "ROW_FORMAT=REDUNDANT ",
      "AUTO_INCREMENT=0;",
  };
  std::string statement = "CREATE TABLE if not exists `";
  statement += table;
  for (const char* piece : kAfterName) statement += piece;
  return statement;
}

// Calls one to five see count_ at 0 to 4, raise it to 1 to 5 and return 2. The sixth call sees 5,
// resets count_ to 0 and returns 0, and the cycle repeats.
int ConnectionLostCounter::Consult() {
  if (count_ >= 5) {
    count_ = 0;
    return 0;  // rmRaise
  }
  ++count_;
  return 2;  // rmReconnectExecute
}

}  // namespace zel
