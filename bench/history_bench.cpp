// The stock history summary: `zelcheck history --batch` over a history of 40 days x 20,000
// products (800,000 rows; one day with a second copy of half the products) against the MariaDB
// client library running the same statements on a fresh session and reading their rows: the day
// summary, the values of the day closed twice counted once per product, the closings' days and the
// two product lists (the journal is absent and the selection empty here). All group on the server,
// so the ratio shows what the command adds: its start, its connections and its decoding of a few
// hundred rows. Prints both times, their ratio (target <= 1.10) and the peak memory of the
// zelcheck process, which stays flat whatever the history holds (compare --products 2000).
//
// Needs the test services (ZEL_TEST_MYSQL_*) and the zelcheck program of the same build.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "closing_store.h"
#include "history_days.h"
#include "history_products.h"
#include "routines/stock_history.h"

namespace {

using bench::Client;
using bench::Seconds;

constexpr int kDays = 40;

// Fills the store's history: every product on each of the last `days` days, half of them twice
// on the fifth day back.
void FillHistory(Client& admin, const std::string& stem, int products) {
  const std::string columns = "INSERT INTO " + stem +
                              "store.estoque (Codigoproduto, Quantidade, Data, Fechada, Hora, "
                              "descricao, codigofilial, custo, preco) ";
  admin.Exec(columns +
             "SELECT p.seq, p.seq % 50, CURDATE() - INTERVAL d.seq DAY, 'F', "
             "SEC_TO_TIME(72000 + p.seq % 3600), CONCAT('Produto numero ', p.seq), 1, "
             "p.seq % 700 / 10, p.seq % 1000 / 10 FROM seq_1_to_" +
             std::to_string(products) + " AS p, seq_0_to_" + std::to_string(kDays - 1) + " AS d");
  admin.Exec(columns +
             "SELECT p.seq, p.seq % 50, CURDATE() - INTERVAL 5 DAY, 'F', "
             "SEC_TO_TIME(75600 + p.seq % 3600), CONCAT('Produto numero ', p.seq), 1, "
             "p.seq % 700 / 10, p.seq % 1000 / 10 FROM seq_1_to_" +
             std::to_string(products / 2) + " AS p");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::IntArgument(argc, argv, "--rounds", 5);
  const int products = bench::IntArgument(argc, argv, "--products", 20000);
  try {
    Client admin("");
    const bench::ClosingStore store(admin, "bench_history_", 1);
    const std::string ini = (store.Dir() / "Admin.ini").string();
    bench::WriteClosingIni(ini, store.Stem(), "");
    FillHistory(admin, store.Stem(), products);
    // The statements the command sends, as it builds them.
    const std::string twice = admin.Query("SELECT CURDATE() - INTERVAL 5 DAY").at(0).at(0);
    std::vector<std::string> closings;
    for (int d = 0; d < kDays && d < zelcheck::kDefaultStillClosings; ++d)
      closings.push_back(
          admin.Query("SELECT CURDATE() - INTERVAL " + std::to_string(d) + " DAY").at(0).at(0));
    const std::string statement = zel::StockHistoryStatement("estoque", kDays);
    const std::vector<std::string> more = {
        zelcheck::OncePerProductStatement("estoque", {twice}),
        zelcheck::ClosingDaysStatement("estoque", zelcheck::kDefaultStillClosings, {}),
        zelcheck::ProductListsStatement("estoque", closings)};

    double best_ours = 1e9, best_raw = 1e9;
    long peak_kib = 0;
    size_t reference_rows = 0;
    for (int r = 0; r < rounds; ++r) {
      best_ours = std::min(
          best_ours, Seconds([&] {
            peak_kib = std::max(peak_kib, bench::RunZelcheck({"history", "--batch", "--ini", ini}));
          }));
      best_raw = std::min(best_raw, Seconds([&] {
                            Client reference(store.Stem() + "store");
                            reference_rows = reference.Query(statement).size();
                            for (const std::string& sql : more) reference.Query(sql);
                          }));
    }
    // The server's date row and one row per day.
    if (reference_rows != kDays + 1)
      throw std::runtime_error("the reference read " + std::to_string(reference_rows) + " rows");
    std::printf(
        "stock history of %d days x %d products: zelcheck history %.3f s (peak %.1f MiB)   "
        "libmariadb %.3f s   ratio %.3f (target <= 1.10)\n",
        kDays, products, best_ours, peak_kib / 1024.0, best_raw, best_ours / best_raw);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "history_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
