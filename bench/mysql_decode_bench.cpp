// Opening a 1,000,000-row result into the record buffer (TMySQLRecordset with FetchAll, every value
// decoded into its binary form) side by side with the MariaDB client library reading the same
// result and converting each value with strtoll/strtod and plain date parsing into a vector of
// structs. Several rounds, alternating; the best round counts. Prints ours / theirs (target <=
// 0.75) and the memory the record buffer holds per row against the record size of its layout.
//
// With --instructions it counts instead of timing: the program runs itself twice under valgrind's
// callgrind (the hidden argument --count-open), once for one open of ours and once for one read
// and conversion of the client library, counting only inside that call, and prints both counts
// per row and their ratio. Counts are the same from run to run however loaded the machine is;
// under callgrind the two opens take about half a minute (--rows N reads fewer). --profiles DIR
// keeps the two callgrind files for callgrind_annotate.
//
//   mysql_decode_bench [--rounds N] [--fetch-rows N] [--rows N]
//   mysql_decode_bench --instructions [--fetch-rows N] [--rows N] [--profiles DIR]
//   (server from the ZEL_TEST_MYSQL_* variables)
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "callgrind_count.h"
#include "mysql/session/command.h"
#include "mysql/session/connection.h"
#include "mysql/session/recordset.h"
#include "reference_client.h"

namespace {

using bench::Env;
using bench::Seconds;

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

// The session of ours on the test server.
void ConnectOurs(zel::TMySQLConnection& connection, const bench::Server& server) {
  connection.Server = server.host;
  connection.Username = server.user;
  connection.Password = server.password;
  connection.SetProp(zel::prPort, static_cast<int64_t>(server.port));
  connection.SetProp(zel::prDatabase, server.database);
  connection.Connect();
}

}  // namespace

// The two calls counted under callgrind (named outside the anonymous namespace so that
// --toggle-collect can name them).
namespace decode_bench {

[[gnu::noinline]] void OpenOurs(zel::TMySQLRecordset& rs) { rs.Open(); }

[[gnu::noinline]] size_t ReadLibrary(Library& library, const std::string& sql,
                                     std::vector<Row>& rows) {
  return library.Read(sql, rows);
}

}  // namespace decode_bench

namespace {

std::string SelectText(const std::string& table) {
  return "SELECT id, big, dbl, dec2, d, dt, v20, v100 FROM " + table;
}

// The child run under callgrind: one open of `side` ("ours" or "library") over `table`.
void CountedOpen(const std::string& side, const std::string& table, int rows, int fetch_rows) {
  const bench::Server server = bench::ServerFromEnv();
  const std::string sql = SelectText(table);
  size_t read = 0;
  if (side == "ours") {
    zel::TMySQLConnection connection;
    ConnectOurs(connection, server);
    zel::TMySQLCommand command(connection);
    command.SetSQL(sql);
    zel::TMySQLRecordset rs(command);
    rs.FetchAll = true;
    rs.FetchRows = fetch_rows;
    decode_bench::OpenOurs(rs);
    read = static_cast<size_t>(rs.RecordCount());
  } else if (side == "library") {
    Library library(server.host, server.port, server.user, server.password, server.database);
    std::vector<Row> out;
    read = decode_bench::ReadLibrary(library, sql, out);
  } else {
    throw std::runtime_error("--count-open takes ours or library, not '" + side + "'");
  }
  if (read != static_cast<size_t>(rows))
    throw std::runtime_error(side + " read " + std::to_string(read) + " rows");
}

// Both sides counted under callgrind; prints the instructions per row and the ratio.
void CountInstructions(const std::string& table, int rows, int fetch_rows,
                       const std::filesystem::path& profiles) {
  namespace fs = std::filesystem;
  const fs::path dir = profiles.empty() ? fs::temp_directory_path() /
                                              ("mysql_decode_bench." + std::to_string(::getpid()))
                                        : profiles;
  fs::create_directories(dir);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::vector<std::string> args = {
      "--table", table, "--rows", std::to_string(rows), "--fetch-rows", std::to_string(fetch_rows)};
  auto count = [&](const std::string& side, const std::string& toggle) {
    std::vector<std::string> side_args = {"--count-open", side};
    side_args.insert(side_args.end(), args.begin(), args.end());
    std::fprintf(stderr, "mysql_decode_bench: counting %s under callgrind\n", side.c_str());
    return bench::CountRun(dir, "decode." + side, self, side_args, {toggle});
  };
  const std::uint64_t ours = count("ours", "decode_bench::OpenOurs*");
  const std::uint64_t library = count("library", "decode_bench::ReadLibrary*");
  if (profiles.empty()) fs::remove_all(dir);
  std::printf(
      "instructions to open %d rows x 8 columns (FetchRows %d): ours %.0f per row   "
      "libmariadb+convert %.0f per row   ratio %.3f (target <= 0.75)\n",
      rows, fetch_rows, static_cast<double>(ours) / rows, static_cast<double>(library) / rows,
      static_cast<double>(ours) / static_cast<double>(library));
  if (!profiles.empty())
    std::printf("callgrind files (decode.ours.*, decode.library.*): %s\n", profiles.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const bool instructions = bench::FlagArgument(argc, argv, "--instructions");
  const int rows = bench::IntArgument(argc, argv, "--rows", 1000000);
  const int rounds = bench::IntArgument(argc, argv, "--rounds", 3);
  const int fetch_rows = bench::IntArgument(argc, argv, "--fetch-rows", 25);
  try {
    if (const std::string side = bench::TextArgument(argc, argv, "--count-open"); !side.empty()) {
      CountedOpen(side, bench::TextArgument(argc, argv, "--table"), rows, fetch_rows);
      return 0;
    }
    const bench::Server server = bench::ServerFromEnv();
    zel::TMySQLConnection connection;
    ConnectOurs(connection, server);

    const std::string table = "bench_decode_" + std::to_string(::getpid());
    connection.ExecuteInternal(
        "CREATE TABLE " + table +
        " (id INT, big BIGINT, dbl DOUBLE, dec2 DECIMAL(12,2), d DATE, dt DATETIME,"
        " v20 VARCHAR(20), v100 VARCHAR(100))");
    struct DropTable {
      zel::TMySQLConnection& connection;
      const std::string& table;
      ~DropTable() {
        try {
          connection.ExecuteInternal("DROP TABLE " + table);
        } catch (const std::exception&) {
          // The table is a throwaway one on the test server.
        }
      }
    } drop{connection, table};
    connection.ExecuteInternal(
        "INSERT INTO " + table +
        " SELECT seq, CAST(seq AS SIGNED) * 1000003 - 500000000000, seq / 7, seq % 10000000 / 100,"
        " '2024-01-01' + INTERVAL (seq % 3650) DAY, '2020-01-01 00:00:00' + INTERVAL seq SECOND,"
        " CONCAT('item ', seq), REPEAT(CHAR(65 + seq % 26), 20 + seq % 80) FROM seq_1_to_" +
        std::to_string(rows));
    if (instructions) {
      CountInstructions(table, rows, fetch_rows, bench::TextArgument(argc, argv, "--profiles"));
      return 0;
    }
    Library library(server.host, server.port, server.user, server.password, server.database);
    const std::string sql = SelectText(table);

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
        if (rs.RecordCount() != rows)
          throw std::runtime_error("ours read " + std::to_string(rs.RecordCount()));
        heap_per_row = (HeapInUse() - before) / static_cast<size_t>(rows);
        record_size = rs.RecordSize();
        layout_row = record_size + static_cast<int>(sizeof(zel::TItemHeader));
        rs.Close();
      }
      std::vector<Row> out;
      best_library = std::min(best_library, Seconds([&] {
                                if (library.Read(sql, out) != static_cast<size_t>(rows))
                                  throw std::runtime_error("libmariadb read too few rows");
                              }));
    }
    std::printf(
        "open %d rows x 8 columns (FetchRows %d)  ours %7.3f s   libmariadb+convert %7.3f s   "
        "ratio %.3f (target <= 0.75)\n",
        rows, fetch_rows, best_ours, best_library, best_ours / best_library);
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
