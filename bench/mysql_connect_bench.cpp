// Connecting through the connection component, pooled and not pooled, beside the MariaDB client
// library, against the same test server in the same run: 1,000 times connect + "SELECT 1" +
// disconnect. Each side runs several rounds, alternating; the best round counts. Prints the pooled
// speed-up over not pooled (target >= 20) and not pooled against the library (target <= 1.1), and
// the server's login count for each side of ours (pooled: none after the first).
//
//   mysql_connect_bench [--rounds N]      (the server comes from the ZEL_TEST_MYSQL_* variables)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "dataaccess/connection_pool.h"
#include "dataaccess/my_connection.h"
#include "platform/number_text.h"
#include "reference_client.h"

namespace {

using bench::Env;
using bench::Seconds;

constexpr int kCycles = 1000;
constexpr unsigned long kLibraryFlags = 2 | 0x10000;  // found rows, multiple statements, as ours

using bench::Server;

void ConnectionCycles(zel::TMyConnection& c) {
  for (int i = 0; i < kCycles; ++i) {
    c.Open();
    c.ExecSQL("SELECT 1");
    c.Close();
  }
}

// The server's count of logins so far, read over a session of the client library.
long Logins(const Server& s) {
  MYSQL* m = mysql_init(nullptr);
  if (mysql_real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(),
                         static_cast<unsigned>(s.port), nullptr, kLibraryFlags) == nullptr)
    throw std::runtime_error(std::string("libmariadb connect: ") + mysql_error(m));
  const std::string sql = "SHOW GLOBAL STATUS LIKE 'Connections'";
  long logins = -1;
  if (mysql_real_query(m, sql.data(), sql.size()) == 0) {
    if (MYSQL_RES* r = mysql_use_result(m)) {
      while (MYSQL_ROW row = mysql_fetch_row(r)) logins = std::atol(row[1]);
      mysql_free_result(r);
    }
  }
  mysql_close(m);
  return logins;
}

void LibraryCycles(const Server& s) {
  for (int i = 0; i < kCycles; ++i) {
    MYSQL* m = mysql_init(nullptr);
    if (mysql_real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(),
                           s.database.c_str(), static_cast<unsigned>(s.port), nullptr,
                           kLibraryFlags) == nullptr) {
      const std::string error = mysql_error(m);
      mysql_close(m);
      throw std::runtime_error("libmariadb connect: " + error);
    }
    if (mysql_real_query(m, "SELECT 1", 8) != 0) throw std::runtime_error(mysql_error(m));
    if (MYSQL_RES* r = mysql_use_result(m)) {
      while (mysql_fetch_row(r) != nullptr) {
      }
      mysql_free_result(r);
    }
    mysql_close(m);
  }
}

void Line(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::IntArgument(argc, argv, "--rounds", 3);
  try {
    const Server s = bench::ServerFromEnv();
    auto make = [&](bool pooling) {
      auto c = std::make_unique<zel::TMyConnection>(pooling ? "Pooled" : "NotPooled");
      c->SetServer(s.host);
      c->SetPort(static_cast<int>(s.port));
      c->SetUsername(s.user);
      c->SetPassword(s.password);
      c->SetDatabase(s.database);
      c->SetPooling(pooling);
      return c;
    };
    auto pooled = make(true);
    auto not_pooled = make(false);
    double best_pooled = 1e9, best_not_pooled = 1e9, best_library = 1e9;
    long pooled_logins = 0, not_pooled_logins = 0;
    for (int r = 0; r < rounds; ++r) {
      long before = Logins(s);
      best_pooled = std::min(best_pooled, Seconds([&] { ConnectionCycles(*pooled); }));
      pooled_logins += Logins(s) - before - 1;
      before = Logins(s);
      best_not_pooled = std::min(best_not_pooled, Seconds([&] { ConnectionCycles(*not_pooled); }));
      not_pooled_logins += Logins(s) - before - 1;
      best_library = std::min(best_library, Seconds([&] { LibraryCycles(s); }));
    }
    Line("1,000 x connect + SELECT 1 + disconnect (best of " + std::to_string(rounds) + ")");
    Line("  pooled      " + zel::FloatToFixedText(best_pooled, 3) + " s   (" +
         std::to_string(pooled_logins) + " server logins in all rounds)");
    Line("  not pooled  " + zel::FloatToFixedText(best_not_pooled, 3) + " s   (" +
         std::to_string(not_pooled_logins) + " server logins in all rounds)");
    Line("  libmariadb  " + zel::FloatToFixedText(best_library, 3) + " s");
    Line("pooled speed-up over not pooled  " +
         zel::FloatToFixedText(best_not_pooled / best_pooled, 1) + " (target >= 20)");
    Line("libmariadb / pooled              " +
         zel::FloatToFixedText(best_library / best_pooled, 1));
    Line("not pooled / libmariadb          " +
         zel::FloatToFixedText(best_not_pooled / best_library, 3) + " (target <= 1.10)");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mysql_connect_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
