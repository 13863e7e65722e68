/*
 * Creates four empty databases for one test on the shared test server and drops them when the
 * object is destroyed. The names are unique to this process and instance, and each database is
 * filled from the schema statements listed under its role. A single root session, opened in the
 * constructor, carries every statement. Exec and Rows select their target database before each
 * query, so no caller depends on which database the session currently has selected. Rows turns a
 * result set into pipe-joined text lines, the Add helpers seed fixed store data through Exec, and
 * WriteIni points a settings file at the same four databases.
 */
#include "store_databases.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/store_schema.h"
#include "support/test_services.h"

namespace zel::test {

// Connects as root using the test server's host, port, password and default database. This one
// connection stays open for the object's lifetime, and every member uses it.
StoreDatabases::StoreDatabases() {
  const auto& db = MySqlServer();
  session_ = std::make_unique<TMySQLConnection>();
  session_->Server = db.Host;
  session_->Username = "root";
  session_->Password = db.RootPassword;
  session_->SetProp(prPort, db.Port);
  session_->SetProp(prDatabase, db.Database);
  session_->Connect();
  // The counter is static, so instances in one process get distinct names, while the process id
  // keeps them apart from other test processes. For process 4242 and the second instance, the
  // local database is zs4242_2_local.
  static int counter = 0;
  const std::string stem =
      "zs" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + "_";
  names_ = {{StoreDb::Local, stem + "local"},
            {StoreDb::Store, stem + "store"},
            {StoreDb::Management, stem + "management"},
            {StoreDb::Online, stem + "online"}};
  const auto statements = StoreSchemaStatements(ZEL_STORE_SCHEMA);
  const std::map<std::string, StoreDb> roles = {{"local", StoreDb::Local},
                                                {"store", StoreDb::Store},
                                                {"management", StoreDb::Management},
                                                {"online", StoreDb::Online}};
  // Each database is dropped first, so one left behind by an earlier process with the same id and
  // counter does not make CREATE fail. A role with no statements in the schema still gets its
  // empty database.
  for (const auto& [role, which] : roles) {
    auto raw = [&](const std::string& sql) {
      session_->Check(session_->API().mysql_real_query(session_->Handle(), sql));
    };
    raw("DROP DATABASE IF EXISTS " + Name(which));
    raw("CREATE DATABASE " + Name(which) + " CHARACTER SET latin1 COLLATE latin1_swedish_ci");
    auto found = statements.find(role);
    if (found == statements.end()) continue;
    for (const auto& statement : found->second) Exec(which, statement);
  }
}

// A destructor must not let an exception escape, so any failure while dropping the databases is
// swallowed rather than thrown.
StoreDatabases::~StoreDatabases() {
  try {
    for (const auto& [which, name] : names_)
      session_->Check(
          session_->API().mysql_real_query(session_->Handle(), "DROP DATABASE IF EXISTS " + name));
  } catch (...) {
  }
}

void StoreDatabases::Reconnect() {
  session_->Disconnect();
  session_->Connect();
}

// Selects the database before every statement because the session is shared. Any result set is
// read to its end and freed, since the client library refuses a new query while a streamed result
// is still unread.
void StoreDatabases::Exec(StoreDb db, const std::string& sql) {
  TMySQLAPI& api = session_->API();
  PMYSQL h = session_->Handle();
  if (names_.count(db) && api.mysql_select_db(h, Name(db)) != 0) session_->Check(1);
  session_->Check(api.mysql_real_query(h, sql));
  if (PMYSQL_RES res = api.mysql_use_result(h)) {
    while (api.mysql_fetch_row(res) != nullptr) {
    }
    api.mysql_free_result(res);
  }
}

// Unlike Exec, this requires the statement to return a result set, which CheckNull enforces. Each
// row becomes its columns joined by '|', with NULL for a null column; a row of 2026-12-12 and
// 10:00 gives "2026-12-12|10:00".
std::vector<std::string> StoreDatabases::Rows(StoreDb db, const std::string& sql) {
  TMySQLAPI& api = session_->API();
  PMYSQL h = session_->Handle();
  if (api.mysql_select_db(h, Name(db)) != 0) session_->Check(1);
  session_->Check(api.mysql_real_query(h, sql));
  PMYSQL_RES res = api.mysql_use_result(h);
  session_->CheckNull(res);
  std::vector<std::string> rows;
  const unsigned n = api.mysql_num_fields(res);
  while (PMYSQL_ROW row = api.mysql_fetch_row(res)) {
    std::string line;
    for (unsigned i = 0; i < n; ++i) {
      if (i) line += "|";
      line += api.IsNull(res, row, i) ? std::string("NULL")
                                      : std::string(api.ValuePointer(res, row, i));
    }
    rows.push_back(line);
  }
  api.mysql_free_result(res);
  return rows;
}

// The product rows come from the server's seq_1_to_N sequence table, so a value of 3 for
// `products` yields codes 1 to 3 with quantities 1 to 3.
void StoreDatabases::AddStoreWithProducts(int products) {
  Exec(StoreDb::Local, "INSERT INTO configuracao (Nome) VALUES ('Loja Centro')");
  Exec(StoreDb::Local, "INSERT INTO Filial (Codigofilial, Nomefilial) VALUES (4, 'Centro')");
  Exec(StoreDb::Local,
       "INSERT INTO produto (codigoproduto, descricao, precovenda, precocusto, quantidade, ativo) "
       "SELECT seq, CONCAT('Produto ', seq), 10, 7, seq, 'S' FROM seq_1_to_" +
           std::to_string(products));
}

void StoreDatabases::AddStoreWithRiceAndBeans() {
  Exec(StoreDb::Local, "INSERT INTO configuracao (Nome) VALUES ('Loja Centro')");
  Exec(StoreDb::Local,
       "INSERT INTO produto (codigoproduto, descricao, precovenda, precocusto, quantidade, ativo) "
       "VALUES (1, 'Arroz', 10, 7, 3, 'S'), (2, 'Feijao', 8, 5, 4, 'S')");
}

std::string StoreDatabases::WriteIni(const std::string& dir, const std::string& local_keys,
                                     const std::string& geral_keys) const {
  const auto& db = MySqlServer();
  // Lines end in CRLF, and the stream is opened in binary mode so they are written unchanged.
  // QUORVAN comes after GERAL, and an empty extra still leaves an empty line in its section.
  const std::string path = dir + "/Admin.ini";
  std::ofstream out(path, std::ios::binary);
  auto section = [&](const char* name, StoreDb which, const std::string& extra) {
    out << "[" << name << "]\r\nPORTA=" << db.Port << "\r\nSERVIDOR=" << db.Host
        << "\r\nBANCO=" << Name(which) << "\r\n"
        << extra << "\r\n";
  };
  section("LOCAL", StoreDb::Local, local_keys);
  section("LOJA", StoreDb::Store, "TABELAESTOQUE=estoque");
  section("GERENCIA", StoreDb::Management, "TABELA=estoque2024");
  out << "[GERAL]\r\n" << geral_keys << "\r\n";
  section("QUORVAN", StoreDb::Online, "");
  return path;
}

// Removing the folder first clears one left by an earlier run with the same process id and test
// name. The name comes from the running test's info, so this is called from inside a test.
std::string FreshCaseDirectory(const std::string& prefix) {
  namespace fs = std::filesystem;
  const std::string dir = (fs::temp_directory_path() /
                           (prefix + "-" + std::to_string(::getpid()) + "-" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                              .string();
  fs::remove_all(dir);
  fs::create_directories(dir + "/bin");
  return dir;
}

}  // namespace zel::test
