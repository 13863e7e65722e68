// A throwaway copy of the store's four databases for one test: made from scripts/store_schema.sql
// under names no other test uses, dropped at the end. Rows are read back as text lines
// "v1|v2|..." with NULL for a null value, through a session of its own (not the program's).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mysql/session/connection.h"

namespace zel::test {

enum class StoreDb { Local, Store, Management, Online };

class StoreDatabases {
 public:
  StoreDatabases();
  ~StoreDatabases();
  StoreDatabases(const StoreDatabases&) = delete;
  StoreDatabases& operator=(const StoreDatabases&) = delete;

  const std::string& Name(StoreDb db) const { return names_.at(db); }
  // A new session of its own after the server was restarted.
  void Reconnect();
  // Runs statements (one per call) in the database.
  void Exec(StoreDb db, const std::string& sql);
  // Every row of a query, as text lines.
  std::vector<std::string> Rows(StoreDb db, const std::string& sql);

  // A store "Loja Centro" with its branch 4 "Centro" and `products` active products numbered from
  // 1 ("Produto N", price 10, cost 7, quantity N).
  void AddStoreWithProducts(int products);

  // A store "Loja Centro" without a branch row (the closing writes branch 0) and two active
  // products: 1 "Arroz" (price 10, cost 7, quantity 3) and 2 "Feijao" (price 8, cost 5, quantity
  // 4).
  void AddStoreWithRiceAndBeans();

  // An Admin.ini for these databases in `dir`; `local_keys` and `geral_keys` are extra lines for
  // those sections ("ATIVO=A"). Returns its path.
  std::string WriteIni(const std::string& dir, const std::string& local_keys,
                       const std::string& geral_keys) const;

 private:
  std::unique_ptr<TMySQLConnection> session_;
  std::map<StoreDb, std::string> names_;
};

// A fresh, empty folder for the running test case under the system's temporary folder, named
// after `prefix`, the process and the test, with an empty bin/ inside (where the program's sibling
// would sit). The caller removes it.
std::string FreshCaseDirectory(const std::string& prefix);

}  // namespace zel::test
