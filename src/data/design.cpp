#include "data/design.h"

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

const ConnectionDesign& MyConnection1Design() {
  static const ConnectionDesign d{
      "MyConnection1", "LOCAL", ZEL_STORE_DB_USER, ZEL_STORE_DB_PASSWORD, 120, true, true};
  return d;
}
const ConnectionDesign& MyLojaDesign() {
  static const ConnectionDesign d{"MyLoja", "LOJA", ZEL_STORE_DB_USER, ZEL_STORE_DB_PASSWORD, 120,
                                  false,    true};
  return d;
}
const ConnectionDesign& MyGerenciamentoDesign() {
  static const ConnectionDesign d{
      "MyGerenciamento", "GERENCIA", ZEL_VENDOR_DB_USER, ZEL_VENDOR_DB_PASSWORD, 200, false, true};
  return d;
}
const ConnectionDesign& MyQuorvanDesign() {
  static const ConnectionDesign d{
      "MyQuorvan", "QUORVAN", ZEL_VENDOR_DB_USER, ZEL_VENDOR_DB_PASSWORD, 120, false, false};
  return d;
}
const ConnectionDesign& MyEstoqueDesign() {
  static const ConnectionDesign d{"MyEstoque", "",  ZEL_STORE_DB_USER, ZEL_STORE_DB_PASSWORD, 120,
                                  false,       true};
  return d;
}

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

int ConnectionLostCounter::Consult() {
  if (count_ >= 5) {
    count_ = 0;
    return 0;  // rmRaise
  }
  ++count_;
  return 2;  // rmReconnectExecute
}

}  // namespace zel
