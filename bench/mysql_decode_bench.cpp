// Opening a 1,000,000-row result into the record buffer (TMySQLRecordset with FetchAll, every value
// decoded into its binary form) side by side with the MariaDB client library reading the same
// result and converting each value with strtoll/strtod and plain date parsing into a vector of
// structs. Several rounds, alternating; the best round counts. Prints ours / theirs (target <= 1.2)
// and the memory the record buffer holds per row against the record size of its layout.
//
//   mysql_decode_bench [--rounds N] [--fetch-rows N]   (server from the ZEL_TEST_MYSQL_* variables)
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mysql/session/command.h"
#include "mysql/session/connection.h"
#include "mysql/session/recordset.h"
#include "reference_client.h"

namespace {

constexpr int kRows = 1000000;

using bench::Env;

double Seconds(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// ---------------------------------------------------------------- the client library side

struct Date {
  int year = 0, month = 0, day = 0;
};
struct DateTime {
  Date date;
  int hour = 0, minute = 0, second = 0;
};
struct Row {
  int id = 0;
  long long big = 0;
  double dbl = 0;
  double dec = 0;
  Date d;
  DateTime dt;
  std::string v20, v100;
  bool null[8] = {};
};

int Digits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

Date ParseDate(const char* p) { return {Digits(p, 4), Digits(p + 5, 2), Digits(p + 8, 2)}; }

class Library {
 public:
  Library(const std::string& host, unsigned port, const std::string& user,
          const std::string& password, const std::string& database)
      : m_(mysql_init(nullptr)) {
    if (mysql_real_connect(m_, host.c_str(), user.c_str(), password.c_str(), database.c_str(), port,
                           nullptr, 2 | 0x10000) == nullptr)
      throw std::runtime_error(std::string("libmariadb connect: ") + mysql_error(m_));
  }
  ~Library() { mysql_close(m_); }
  size_t Read(const std::string& sql, std::vector<Row>& rows) {
    rows.clear();
    if (mysql_real_query(m_, sql.data(), sql.size()) != 0)
      throw std::runtime_error(mysql_error(m_));
    MYSQL_RES* r = mysql_use_result(m_);
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
      unsigned long* lengths = mysql_fetch_lengths(r);
      Row& out = rows.emplace_back();
      for (int i = 0; i < 8; ++i) out.null[i] = row[i] == nullptr;
      if (row[0]) out.id = static_cast<int>(std::strtol(row[0], nullptr, 10));
      if (row[1]) out.big = std::strtoll(row[1], nullptr, 10);
      if (row[2]) out.dbl = std::strtod(row[2], nullptr);
      if (row[3]) out.dec = std::strtod(row[3], nullptr);
      if (row[4]) out.d = ParseDate(row[4]);
      if (row[5])
        out.dt = {ParseDate(row[5]), Digits(row[5] + 11, 2), Digits(row[5] + 14, 2),
                  Digits(row[5] + 17, 2)};
      if (row[6]) out.v20.assign(row[6], lengths[6]);
      if (row[7]) out.v100.assign(row[7], lengths[7]);
    }
    mysql_free_result(r);
    return rows.size();
  }

 private:
  MYSQL* m_;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::IntArgument(argc, argv, "--rounds", 3);
  const int fetch_rows = bench::IntArgument(argc, argv, "--fetch-rows", 25);
  try {
    const std::string host = Env("ZEL_TEST_MYSQL_HOST"), user = Env("ZEL_TEST_MYSQL_USER"),
                      password = Env("ZEL_TEST_MYSQL_PASSWORD"),
                      database = Env("ZEL_TEST_MYSQL_DATABASE");
    const unsigned port = static_cast<unsigned>(std::atoi(Env("ZEL_TEST_MYSQL_PORT").c_str()));

    zel::TMySQLConnection connection;
    connection.Server = host;
    connection.Username = user;
    connection.Password = password;
    connection.SetProp(zel::prPort, static_cast<int64_t>(port));
    connection.SetProp(zel::prDatabase, database);
    connection.Connect();
    Library library(host, port, user, password, database);

    const std::string table = "bench_decode_" + std::to_string(::getpid());
    connection.ExecuteInternal(
        "CREATE TABLE " + table +
        " (id INT, big BIGINT, dbl DOUBLE, dec2 DECIMAL(12,2), d DATE, dt DATETIME,"
        " v20 VARCHAR(20), v100 VARCHAR(100))");
    connection.ExecuteInternal(
        "INSERT INTO " + table +
        " SELECT seq, CAST(seq AS SIGNED) * 1000003 - 500000000000, seq / 7, seq % 10000000 / 100,"
        " '2024-01-01' + INTERVAL (seq % 3650) DAY, '2020-01-01 00:00:00' + INTERVAL seq SECOND,"
        " CONCAT('item ', seq), REPEAT(CHAR(65 + seq % 26), 20 + seq % 80) FROM seq_1_to_" +
        std::to_string(kRows));
    const std::string sql = "SELECT id, big, dbl, dec2, d, dt, v20, v100 FROM " + table;

    zel::TMySQLCommand command(connection);
    command.SetSQL(sql);
    double best_ours = 1e9, best_library = 1e9;
    size_t heap_per_row = 0;
    int record_size = 0, layout_row = 0;
    for (int r = 0; r < rounds; ++r) {
      {
        zel::TMySQLRecordset rs(command);
        rs.FetchAll = true;
        rs.FetchRows = fetch_rows;
        const size_t before = HeapInUse();
        best_ours = std::min(best_ours, Seconds([&] { rs.Open(); }));
        if (rs.RecordCount() != kRows)
          throw std::runtime_error("ours read " + std::to_string(rs.RecordCount()));
        heap_per_row = (HeapInUse() - before) / kRows;
        record_size = rs.RecordSize();
        layout_row = record_size + static_cast<int>(sizeof(zel::TItemHeader));
        rs.Close();
      }
      std::vector<Row> rows;
      best_library = std::min(best_library, Seconds([&] {
                                if (library.Read(sql, rows) != kRows)
                                  throw std::runtime_error("libmariadb read too few rows");
                              }));
    }
    connection.ExecuteInternal("DROP TABLE " + table);
    std::printf(
        "open 1,000,000 rows x 8 columns (FetchRows %d)  ours %7.3f s   libmariadb+convert %7.3f s "
        "  "
        "ratio %.3f (target <= 1.2)\n",
        fetch_rows, best_ours, best_library, best_ours / best_library);
    std::printf(
        "memory per row: %zu bytes held (record size %d, with item header %d; the rest is the "
        "VARCHAR(100) heap strings)\n",
        heap_per_row, record_size, layout_row);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mysql_decode_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
