// What the closing benchmarks share: a throwaway store (the four databases of the store schema
// under a name stem, one store, one branch and `products` active products), its Admin.ini, and the
// reference closing: the client library reading the "T" selection and inserting every row into the
// stock history one statement at a time.
#pragma once

#include <fstream>
#include <string>

#include "reference_client.h"
#include "support/store_schema.h"

namespace bench {

inline constexpr const char* kClosingSelection =
    "select controle,codigoproduto,descricao,precovenda,precocusto,quantidade,ativo,codigofilial "
    "from produto where ((codigoproduto <> 0) or (codigoproduto <> \"\") or (codigoproduto is "
    "null)) and (descricao <> \"\")";

inline void CreateClosingStore(Client& admin, const std::string& stem, int products) {
  for (const auto& [role, statements] : zel::test::StoreSchemaStatements(ZEL_STORE_SCHEMA)) {
    admin.Exec("CREATE DATABASE " + stem + role + " CHARACTER SET latin1");
    admin.Exec("USE " + stem + role);
    for (const auto& statement : statements) admin.Exec(statement);
  }
  admin.Exec("USE " + stem + "local");
  admin.Exec("INSERT INTO configuracao (Nome) VALUES ('Loja Bench')");
  admin.Exec("INSERT INTO Filial (Codigofilial, Nomefilial) VALUES (1, 'Centro')");
  admin.Exec("INSERT INTO produto (codigoproduto, descricao, precovenda, precocusto, quantidade, "
             "ativo) SELECT seq, CONCAT('Produto numero ', seq), seq % 1000 / 10, seq % 700 / 10, "
             "seq % 50, 'S' FROM seq_1_to_" + std::to_string(products));
}

// Admin.ini for the store: every product ("T"), no fixed payables, no usage registration, no
// mail; `local_keys` adds lines to [LOCAL].
inline void WriteClosingIni(const std::string& path, const std::string& stem,
                            const std::string& local_keys) {
  std::ofstream out(path);
  const std::string port = Env("ZEL_TEST_MYSQL_PORT");
  const std::string host = Env("ZEL_TEST_MYSQL_HOST");
  auto section = [&](const char* name, const char* role, const std::string& extra) {
    out << "[" << name << "]\nPORTA=" << port << "\nSERVIDOR=" << host << "\nBANCO=" << stem
        << role << "\n" << extra;
  };
  section("LOCAL", "local", "ATIVO=T\nLANCAPAGARFIXA=N\nSISTEMANET=N\n" + local_keys);
  section("LOJA", "store", "TABELAESTOQUE=estoque\n");
  section("GERENCIA", "management", "TABELA=estoque_bench\n");
  section("QUORVAN", "online", "");
  out << "[GERAL]\nENVIAEMAIL=N\n";
}

// The reference closing of the store's products.
inline void ReferenceClosing(const std::string& stem) {
  Client local(stem + "local"), store(stem + "store");
  for (const auto& p : local.Query(kClosingSelection)) {
    store.Exec("INSERT INTO estoque (Codigoproduto, descricao, Quantidade, preco, custo, Data, "
               "Fechada, codigofilial, Hora) VALUES (" + p[1] + ", '" + p[2] + "', " +
               (p[5] == "NULL" ? "0" : p[5]) + ", " + p[3] + ", " + p[4] +
               ", CURDATE(), 'F', 1, CURTIME())");
  }
}

inline void DropClosingStore(const std::string& stem) {
  Client admin("");
  for (const char* role : {"local", "store", "management", "online"})
    admin.Exec("DROP DATABASE IF EXISTS " + stem + role);
}

}  // namespace bench
