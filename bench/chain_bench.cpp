// The owner's chain: `zelcheck chain` over N stores served by the test server (one database each,
// a history of 40 days x P products, every store closed yesterday), against `zelcheck chain` over
// one store alone (the slowest of a sample), and the bytes the server sent per store (its
// Bytes_sent counter across the run, divided by N). Goal: the chain within 3 times the single
// store. A second run puts 10 more stores behind loopback ports that drop connection attempts,
// first in the file so that they hold workers from the start: its total must stay within one
// connect bound (25 s) of the first run's.
//
//   chain_bench [--stores 100] [--products 2000] [--rounds 3] [--parallel 16]
//
// Needs the test services (ZEL_TEST_MYSQL_*) and the zelcheck program of the same build. Filling
// 100 stores writes 8 million rows: run it alone on the machine.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "closing_store.h"
#include "support/dropping_listener.h"

namespace {

using bench::Client;
using bench::Seconds;

constexpr int kDays = 40;
constexpr int kDroppedStores = 10;

std::string Section(const std::string& name, const std::string& database, int port) {
  return "[" + name + "]\nSERVIDOR=" + bench::Env("ZEL_TEST_MYSQL_HOST") +
         "\nPORTA=" + std::to_string(port) + "\nBANCO=" + database +
         "\nUSUARIO=" + bench::Env("ZEL_TEST_MYSQL_USER") +
         "\nSENHA=" + bench::Env("ZEL_TEST_MYSQL_PASSWORD") + "\n";
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Runs this build's `zelcheck chain --batch` over `stores` and returns its lines (standard error
// joined) and exit status.
struct ChainRun {
  std::string Out;
  int Status = -1;
};

ChainRun RunChain(const std::filesystem::path& stores, const std::string& ini,
                  const std::string& parallel) {
  const std::string command = "'" + std::string(ZEL_ZELCHECK_PATH) + "' chain --batch --stores '" +
                              stores.string() + "' --ini '" + ini + "' --parallel " + parallel +
                              " 2>&1";
  ChainRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run zelcheck");
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.Out.append(buffer, got);
  const int status = ::pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The lines of stores that did not close (all of them should have).
std::string NotClosed(const std::string& out) {
  std::string lines;
  size_t begin = out.find('\n') + 1;
  for (size_t end; (end = out.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const std::string line = out.substr(begin, end - begin);
    if (line.find("\tfechou\t") == std::string::npos) lines += line + "\n";
  }
  return lines;
}

double BytesSent(Client& admin) {
  return std::stod(admin.Query("SHOW GLOBAL STATUS LIKE 'Bytes_sent'").at(0).at(1));
}

}  // namespace

int main(int argc, char** argv) {
  const int stores = bench::IntArgument(argc, argv, "--stores", 100);
  const int products = bench::IntArgument(argc, argv, "--products", 2000);
  const int rounds = bench::IntArgument(argc, argv, "--rounds", 3);
  const int parallel = bench::IntArgument(argc, argv, "--parallel", 16);
  const std::string stem = "bench_chain_" + std::to_string(::getpid()) + "_";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / stem;
  std::filesystem::create_directories(dir);
  Client admin("");
  std::vector<std::string> databases;
  int status = 0;
  try {
    // One store filled, the others copied from it: every store closed each of the last 40 days.
    for (int i = 0; i < stores; ++i) {
      const std::string db = stem + std::to_string(i);
      databases.push_back(db);
      admin.Exec("CREATE DATABASE " + db + " CHARACTER SET latin1");
      admin.Exec("USE " + db);  // the sequence tables need a current database
      if (i == 0) {
        admin.Exec("CREATE TABLE " + db +
                   ".estoque (Controle INT NOT NULL AUTO_INCREMENT, Codigoproduto DOUBLE, "
                   "Quantidade DOUBLE, Data DATE, Fechada VARCHAR(3), Hora TIME, descricao "
                   "VARCHAR(100), produto VARCHAR(100), codigofilial FLOAT, custo DECIMAL(10,2), "
                   "preco DECIMAL(10,2), PRIMARY KEY (Controle)) ENGINE=MyISAM");
        admin.Exec("INSERT INTO " + db +
                   ".estoque (Codigoproduto, Quantidade, Data, Fechada, Hora, descricao, "
                   "codigofilial, custo, preco) SELECT p.seq, IF(p.seq % 7 = 0, d.seq % 3, p.seq "
                   "% 50), CURDATE() - INTERVAL d.seq DAY, 'F', SEC_TO_TIME(72000 + p.seq % 3600), "
                   "CONCAT('Produto numero ', p.seq), 1, p.seq % 700 / 10, p.seq % 1000 / 10 "
                   "FROM seq_1_to_" +
                   std::to_string(products) + " AS p, seq_1_to_" + std::to_string(kDays) + " AS d");
      } else {
        admin.Exec("CREATE TABLE " + db + ".estoque LIKE " + databases[0] + ".estoque");
        admin.Exec("INSERT INTO " + db + ".estoque SELECT * FROM " + databases[0] + ".estoque");
      }
    }
    const int port = std::stoi(bench::Env("ZEL_TEST_MYSQL_PORT"));
    std::string chain;
    for (int i = 0; i < stores; ++i)
      chain += Section("Loja " + std::to_string(i), databases[i], port);
    const std::filesystem::path chain_file = dir / "lojas.ini";
    WriteFile(chain_file, chain);
    const std::string ini = (dir / "Admin.ini").string();
    WriteFile(ini, "[GERAL]\n");
    const std::string par = std::to_string(parallel);

    // One store alone, for a sample spread over the chain; the slowest counts.
    double single = 0;
    for (int i = 0; i < stores; i += std::max(1, stores / 10)) {
      const std::filesystem::path one = dir / ("loja" + std::to_string(i) + ".ini");
      WriteFile(one, Section("Loja " + std::to_string(i), databases[i], port));
      double best = 1e9;
      for (int r = 0; r < rounds; ++r)
        best = std::min(best, Seconds([&] {
                          bench::RunZelcheck({"chain", "--stores", one.string(), "--ini", ini});
                        }));
      single = std::max(single, best);
    }

    double whole = 1e9, bytes = 0;
    for (int r = 0; r < rounds; ++r) {
      const double before = BytesSent(admin);
      whole = std::min(whole, Seconds([&] {
                         bench::RunZelcheck({"chain", "--stores", chain_file.string(), "--ini", ini,
                                             "--parallel", par});
                       }));
      // Less the counter's own reply.
      bytes = (BytesSent(admin) - before) / stores;
    }
    std::printf(
        "chain of %d stores (%d days x %d products each), --parallel %d: %.3f s; one store alone "
        "(slowest of a sample) %.3f s; ratio %.2f (goal <= 3); %.0f bytes received per store\n",
        stores, kDays, products, parallel, whole, single, whole / single, bytes);
    std::fflush(stdout);  // before the next child inherits the buffer

    // Ten stores whose ports drop connection attempts, first in the file.
    std::vector<std::unique_ptr<zel::test::DroppingListener>> dropping;
    std::string with_dropped;
    for (int i = 0; i < kDroppedStores; ++i) {
      dropping.push_back(std::make_unique<zel::test::DroppingListener>());
      with_dropped +=
          Section("Descarta " + std::to_string(i), databases[0], dropping.back()->Port());
    }
    const std::filesystem::path dropped_file = dir / "lojas-descarta.ini";
    WriteFile(dropped_file, with_dropped + chain);
    ChainRun run;
    const double dropped = Seconds([&] { run = RunChain(dropped_file, ini, par); });
    const std::string not_closed = NotClosed(run.Out);
    if (std::count(not_closed.begin(), not_closed.end(), '\n') != kDroppedStores)
      throw std::runtime_error("with the dropped stores, not closed:\n" + not_closed);
    std::printf(
        "with %d more stores behind ports that drop connection attempts: %.3f s, %.3f s more than "
        "without them (goal: within one connect bound, 25 s)\n",
        kDroppedStores, dropped, dropped - whole);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "chain_bench: %s\n", e.what());
    status = 1;
  }
  for (const std::string& db : databases) {
    try {
      admin.Exec("DROP DATABASE IF EXISTS " + db);
    } catch (const std::exception&) {
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status;
}
