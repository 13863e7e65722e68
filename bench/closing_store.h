// What the closing benchmarks share: a throwaway store (the four databases of the store schema
// under a name stem, one store, one branch and `products` active products) with its folder, its
// Admin.ini, and the reference closing: the client library reading the "T" selection and
// inserting every row into the stock history one statement at a time; and the run of this build's
// `zelcheck closing` over that store.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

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
  admin.Exec(
      "INSERT INTO produto (codigoproduto, descricao, precovenda, precocusto, quantidade, "
      "ativo) SELECT seq, CONCAT('Produto numero ', seq), seq % 1000 / 10, seq % 700 / 10, "
      "seq % 50, 'S' FROM seq_1_to_" +
      std::to_string(products));
}

// Admin.ini for the store: every product ("T"), no fixed payables, no usage registration, no
// mail; `local_keys` adds lines to [LOCAL].
inline void WriteClosingIni(const std::string& path, const std::string& stem,
                            const std::string& local_keys) {
  std::ofstream out(path);
  const std::string port = Env("ZEL_TEST_MYSQL_PORT");
  const std::string host = Env("ZEL_TEST_MYSQL_HOST");
  auto section = [&](const char* name, const char* role, const std::string& extra) {
    out << "[" << name << "]\nPORTA=" << port << "\nSERVIDOR=" << host << "\nBANCO=" << stem << role
        << "\n"
        << extra;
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
    store.Exec(
        "INSERT INTO estoque (Codigoproduto, descricao, Quantidade, preco, custo, Data, "
        "Fechada, codigofilial, Hora) VALUES (" +
        p[1] + ", '" + p[2] + "', " + (p[5] == "NULL" ? "0" : p[5]) + ", " + p[3] + ", " + p[4] +
        ", CURDATE(), 'F', 1, CURTIME())");
  }
}

#ifdef ZEL_ZELCHECK_PATH
// Runs this build's zelcheck with `args` (e.g. {"closing", "--yes", "--ini", path}), its output
// thrown away; returns its peak resident set in KiB. Raises when it does not end with status 0.
inline long RunZelcheck(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string name = "zelcheck";
  argv.push_back(name.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    ::execv(ZEL_ZELCHECK_PATH, argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("zelcheck " + (args.empty() ? std::string() : args[0]) +
                             " failed (status " + std::to_string(status) + ")");
  return usage.ru_maxrss;
}

// `zelcheck closing --yes` with the Admin.ini `ini`, as RunZelcheck.
inline long RunZelcheckClosing(const std::string& ini) {
  return RunZelcheck({"closing", "--yes", "--ini", ini, "--log", "-"});
}
#endif

// The store's databases under a stem unique to this process and a folder of its own for the
// Admin.ini (and the program), both removed with the object, also when the benchmark fails.
class ClosingStore {
 public:
  ClosingStore(Client& admin, const std::string& stem_prefix, int products)
      : stem_(stem_prefix + std::to_string(::getpid()) + "_"),
        dir_(std::filesystem::temp_directory_path() / stem_) {
    CreateClosingStore(admin, stem_, products);
    std::filesystem::create_directories(dir_);
  }
  ~ClosingStore() {
    try {
      Client admin("");
      for (const char* role : {"local", "store", "management", "online"})
        admin.Exec("DROP DATABASE IF EXISTS " + stem_ + role);
    } catch (...) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ClosingStore(const ClosingStore&) = delete;
  ClosingStore& operator=(const ClosingStore&) = delete;

  const std::string& Stem() const { return stem_; }
  const std::filesystem::path& Dir() const { return dir_; }

  // Empties the stock history (and, with `work_log`, the day's work log) before a run.
  void ClearHistory(Client& admin, bool work_log) const {
    admin.Exec("DELETE FROM " + stem_ + "store.estoque");
    if (work_log) admin.Exec("DELETE FROM " + stem_ + "store.trabalhos");
  }
  // Raises unless the stock history holds one row per product; `who` names the run in the error.
  void CheckWritten(Client& admin, int products, const std::string& who) const {
    const auto written = admin.Query("SELECT COUNT(*) FROM " + stem_ + "store.estoque");
    if (written.at(0).at(0) != std::to_string(products))
      throw std::runtime_error(who + " wrote " + written.at(0).at(0) + " rows");
  }

 private:
  std::string stem_;
  std::filesystem::path dir_;
};

}  // namespace bench
