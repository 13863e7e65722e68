/*
 * Checks the fixed design data of the data module. It covers the exact stock-history CREATE
 * statement for a given table name and the counter that decides between reconnecting and raising
 * after a lost connection. It also checks a few design values of the four connections and the
 * declared field lists looked up by table name.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/declared_fields.h"
#include "data/design.h"
#include "platform/exceptions.h"

namespace zel {
namespace {

TEST(StockHistoryCreate, TwentyTwoPiecesWithTheNameAsSecond) {
  const std::string statement = StockHistoryCreateStatement("estoque2024");
  // The whole statement is compared character for character, and the given name appears only as
  // the quoted table name.
  EXPECT_EQ(
      statement,
      "CREATE TABLE if not exists `estoque2024` ( `Controle` INT(11) NOT NULL AUTO_INCREMENT, "
      "`Codigoproduto` DOUBLE NULL DEFAULT NULL, `Quantidade` DOUBLE NULL DEFAULT NULL, "
      "`Data` DATE NULL DEFAULT NULL, `Fechada` VARCHAR(3) NULL DEFAULT NULL, `Hora` TIME "
      "NULL DEFAULT NULL, `descricao` VARCHAR(100) NULL DEFAULT NULL, `produto` VARCHAR(100) "
      "NULL DEFAULT NULL, `codigofilial` FLOAT NULL DEFAULT NULL, `custo` DECIMAL(10,2) NULL "
      "DEFAULT NULL, `preco` DECIMAL(10,2) NULL DEFAULT NULL, `ncm` VARCHAR(10) NULL DEFAULT "
      "NULL, `cest` VARCHAR(10) NULL DEFAULT NULL, PRIMARY KEY (`Controle`) ) "
      "COLLATE='latin1_swedish_ci' ENGINE=MyISAM ROW_FORMAT=REDUNDANT AUTO_INCREMENT=0;");
  EXPECT_EQ(statement.find('\n'), std::string::npos);
}

TEST(ConnectionLost, FiveReconnectsThenRaiseThenAgain) {
  ConnectionLostCounter counter;
  for (int round = 0; round < 2; ++round) {
    // Within a round, Consult returns 2 five times and 0 on the sixth call. The sixth call also
    // resets Count to 0, so the second round repeats the same pattern.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(counter.Consult(), 2) << round << " " << i;
    EXPECT_EQ(counter.Consult(), 0);
    EXPECT_EQ(counter.Count(), 0);
  }
}

TEST(Design, ConnectionsAndDeclaredFields) {
  EXPECT_TRUE(MyConnection1Design().Pooling);
  EXPECT_FALSE(MyQuorvanDesign().Direct);
  EXPECT_EQ(MyGerenciamentoDesign().ConnectionTimeout, 200);
  EXPECT_EQ(MyLojaDesign().Username, "root");
  EXPECT_EQ(DeclaredFieldsOf("tbFornecedor").size(), 66u);
  EXPECT_EQ(DeclaredFieldsOf("tbPagar").size(), 45u);
  EXPECT_EQ(std::string(DeclaredFieldsOf("tbFornecedor").back().Name), "diavenc");
  EXPECT_EQ(DeclaredFieldsOf("tbEstoque")[6].Size, 100);
  // An unknown table name gives an empty list, not an error.
  EXPECT_TRUE(DeclaredFieldsOf("nothing").empty());
}

}  // namespace
}  // namespace zel
