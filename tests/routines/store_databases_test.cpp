// The test store itself: its schema loads and table names ignore letter case, as the routines
// need (they write NumeroCaixaLoja and numerocaixaLoja, Turno and turno).
#include <gtest/gtest.h>

#include "store_databases.h"

namespace zel::test {
namespace {

TEST(StoreDatabases, SchemaLoadsAndTableNamesIgnoreCase) {
  StoreDatabases store;
  store.Exec(StoreDb::Store,
             "INSERT INTO NumeroCaixaLoja (data, hora) VALUES ('2026-12-12', '10:00')");
  EXPECT_EQ(store.Rows(StoreDb::Store, "SELECT data, hora FROM numerocaixaLoja"),
            std::vector<std::string>{"2026-12-12|10:00"});
  EXPECT_EQ(store.Rows(StoreDb::Local,
                       "SELECT COUNT(*) FROM information_schema.columns WHERE "
                       "table_schema = DATABASE() AND table_name = 'fornecedor'"),
            std::vector<std::string>{"66"});
  EXPECT_EQ(store.Rows(StoreDb::Local,
                       "SELECT COUNT(*) FROM information_schema.columns WHERE "
                       "table_schema = DATABASE() AND table_name = 'pagar'"),
            std::vector<std::string>{"45"});
  EXPECT_EQ(store.Rows(StoreDb::Store,
                       "SELECT DATA_TYPE FROM information_schema.columns WHERE "
                       "table_schema = DATABASE() AND table_name = 'trabalhos' "
                       "AND column_name = 'dataprocessamento'"),
            std::vector<std::string>{"timestamp"});
}

}  // namespace
}  // namespace zel::test
