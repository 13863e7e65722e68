// The direct MySQL client side by side with the MariaDB client library, against the same test
// server in the same run: (a) 20,000 single-row INSERT statements, one round trip each; (b) reading
// a 1,000,000-row, 8-column result to the end. Each side runs several rounds, alternating; the best
// round counts. Prints our time divided by the library's (targets: <= 1.05 for (a), <= 1.0 for
// (b)).
//
//   mysql_client_bench [--rounds N]      (the server comes from the ZEL_TEST_MYSQL_* variables)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "mysql/facade/api_direct.h"
#include "reference_client.h"

namespace {

// Passed unchanged as the client flags of the library's connect, so both sides open their sessions
// with the same options.
constexpr unsigned long kLibraryFlags = 2 | 0x10000;  // found rows, multiple statements

using bench::Server;

using bench::Env;
using bench::Seconds;

// Each insert is its own statement and round trip, so part (a) measures per-statement overhead
// rather than throughput.
constexpr int kInserts = 20000;
// Both ReadAll methods throw unless exactly this many rows arrive, so it must match the
// seq_1_to_1000000 range used to fill the read table.
constexpr int kRows = 1000000;

// ---------------------------------------------------------------- our side

class Ours {
 public:
  // The session opens in the constructor and stays open for the whole run, so the timed loops
  // never include connect cost.
  explicit Ours(const Server& s) : m_(api_.mysql_init(nullptr)) {
    if (api_.mysql_real_connect(m_, s.host, s.user, s.password, s.database, s.port, "",
                                zel::kFlagFoundRows | zel::kFlagMultiStatements) == nullptr)
      throw std::runtime_error("direct connect: " + api_.mysql_error(m_));
    api_.SetTimeout(m_, 0);
  }
  ~Ours() { api_.mysql_close(m_); }
  void Exec(const std::string& sql) {
    if (api_.mysql_real_query(m_, sql) != 0)
      throw std::runtime_error("direct: " + api_.mysql_error(m_));
    // Statements such as CREATE or TRUNCATE give no result set; when one does come back, it is
    // freed here before the next statement is sent.
    if (zel::PMYSQL_RES r = api_.mysql_use_result(m_)) api_.mysql_free_result(r);
  }
  // INSERTs return no rows, so the loop checks only the return code and never asks for a result.
  void Inserts(const std::string& table) {
    std::string sql;
    for (int i = 0; i < kInserts; ++i) {
      sql = "INSERT INTO " + table + " VALUES (" + std::to_string(i) + ", 'row " +
            std::to_string(i) + "', 1.5)";
      if (api_.mysql_real_query(m_, sql) != 0)
        throw std::runtime_error("direct: " + api_.mysql_error(m_));
    }
  }
  // Streams the result row by row with use_result rather than storing it. It sums every value's
  // length so main can check that both sides read the same data.
  uint64_t ReadAll(const std::string& table) {
    if (api_.mysql_real_query(m_, "SELECT * FROM " + table) != 0)
      throw std::runtime_error(api_.mysql_error(m_));
    zel::PMYSQL_RES r = api_.mysql_use_result(m_);
    const unsigned columns = api_.mysql_num_fields(r);
    uint64_t bytes = 0, rows = 0;
    while (zel::PMYSQL_ROW row = api_.mysql_fetch_row(r)) {
      // Assumes ValuePointer yields an empty view for NULL, matching the library side, which
      // counts NULL as 0 bytes.
      for (unsigned i = 0; i < columns; ++i) bytes += api_.ValuePointer(r, row, i).size();
      ++rows;
    }
    api_.mysql_free_result(r);
    if (rows != kRows) throw std::runtime_error("direct read " + std::to_string(rows) + " rows");
    return bytes;
  }

 private:
  zel::TMySQLAPIDirect api_;
  // Handle from mysql_init; released by the destructor, so an Ours object must not be copied.
  zel::PMYSQL m_;
};

// ---------------------------------------------------------------- the client library

class Library {
 public:
  explicit Library(const Server& s) : m_(mysql_init(nullptr)) {
    if (mysql_real_connect(m_, s.host.c_str(), s.user.c_str(), s.password.c_str(),
                           s.database.c_str(), s.port, nullptr, kLibraryFlags) == nullptr)
      throw std::runtime_error(std::string("libmariadb connect: ") + mysql_error(m_));
  }
  ~Library() { mysql_close(m_); }
  void Inserts(const std::string& table) {
    std::string sql;
    for (int i = 0; i < kInserts; ++i) {
      sql = "INSERT INTO " + table + " VALUES (" + std::to_string(i) + ", 'row " +
            std::to_string(i) + "', 1.5)";
      if (mysql_real_query(m_, sql.data(), sql.size()) != 0)
        throw std::runtime_error(mysql_error(m_));
    }
  }
  uint64_t ReadAll(const std::string& table) {
    std::string sql = "SELECT * FROM " + table;
    if (mysql_real_query(m_, sql.data(), sql.size()) != 0)
      throw std::runtime_error(mysql_error(m_));
    MYSQL_RES* r = mysql_use_result(m_);
    const unsigned columns = mysql_num_fields(r);
    uint64_t bytes = 0, rows = 0;
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
      unsigned long* lengths = mysql_fetch_lengths(r);
      // A NULL column has a null pointer in row; it adds 0. Example: for seq 1, column g is
      // REPEAT('B', 2), so it adds 2 bytes.
      for (unsigned i = 0; i < columns; ++i) bytes += row[i] != nullptr ? lengths[i] : 0;
      ++rows;
    }
    mysql_free_result(r);
    if (rows != kRows)
      throw std::runtime_error("libmariadb read " + std::to_string(rows) + " rows");
    return bytes;
  }

 private:
  // Owned as in Ours and closed by the destructor; copying would close it twice.
  MYSQL* m_;
};

// The ratio is ours divided by the library's, so values under the target mean ours is fast enough.
// The flush makes line (a) appear before part (b) starts its long fill.
void Report(const char* what, double ours, double library, double target) {
  std::printf("%-44s ours %8.3f s   libmariadb %8.3f s   ratio %.3f (target <= %.2f)\n", what, ours,
              library, ours / library, target);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::IntArgument(argc, argv, "--rounds", 5);
  try {
    const Server s = bench::ServerFromEnv();
    Ours ours(s);
    Library library(s);
    // The process id in the table names keeps concurrent runs on the same server from clashing.
    const std::string suffix = std::to_string(::getpid());
    const std::string insert_table = "bench_insert_" + suffix, read_table = "bench_read_" + suffix;

    // (a) single-row INSERTs, one round trip each, into a memory table emptied before every round.
    ours.Exec("CREATE TABLE " + insert_table +
              " (id INT, name VARCHAR(20), v DOUBLE) ENGINE=MEMORY");
    // Set high so the first round's time always becomes the best.
    double best_ours = 1e9, best_library = 1e9;
    for (int r = 0; r < rounds; ++r) {
      // Truncating before each side gives both an empty table, so neither inserts into the other's
      // 20,000 rows.
      ours.Exec("TRUNCATE TABLE " + insert_table);
      best_ours = std::min(best_ours, Seconds([&] { ours.Inserts(insert_table); }));
      ours.Exec("TRUNCATE TABLE " + insert_table);
      best_library = std::min(best_library, Seconds([&] { library.Inserts(insert_table); }));
    }
    ours.Exec("DROP TABLE " + insert_table);
    Report("(a) 20,000 single-row INSERTs", best_ours, best_library, 1.05);

    // (b) a 1,000,000-row, 8-column result read to the end.
    ours.Exec("CREATE TABLE " + read_table +
              " (id INT, a INT, b BIGINT, c VARCHAR(20), d DOUBLE, e DATE, f DECIMAL(10,2), g "
              "VARCHAR(40))");
    ours.Exec(
        "INSERT INTO " + read_table +
        " SELECT seq, seq % 1000, seq * 1000003, CONCAT('item ', seq), seq / 7, '2024-01-01' + "
        "INTERVAL (seq % 365) DAY,"
        " seq % 100000 / 100, REPEAT(CHAR(65 + seq % 26), 1 + seq % 40) FROM seq_1_to_1000000");
    // Reset for part (b); the part (a) bests have already been reported.
    best_ours = best_library = 1e9;
    uint64_t bytes_ours = 0, bytes_library = 0;
    for (int r = 0; r < rounds; ++r) {
      best_ours = std::min(best_ours, Seconds([&] { bytes_ours = ours.ReadAll(read_table); }));
      best_library =
          std::min(best_library, Seconds([&] { bytes_library = library.ReadAll(read_table); }));
    }
    ours.Exec("DROP TABLE " + read_table);
    // Compares only total byte counts, not the values themselves; any row-count mismatch has
    // already thrown inside ReadAll.
    if (bytes_ours != bytes_library) throw std::runtime_error("the two sides read different data");
    Report("(b) 1,000,000 rows x 8 columns read", best_ours, best_library, 1.0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mysql_client_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
