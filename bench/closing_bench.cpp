// The stock closing end to end: `zelcheck closing --yes` over 20,000 products (start-up, then the
// copy of every product into the stock history, one INSERT per row) against the MariaDB client
// library doing the same work by hand: read the same selection, then insert the same 20,000 rows
// one statement at a time. Prints both times, their ratio (target <= 1.10), ours in rows per second
// and the peak memory of the zelcheck process.
//
// Needs the test services (ZEL_TEST_MYSQL_*) and the zelcheck program of the same build.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "closing_store.h"

namespace {

using bench::Client;
using bench::Seconds;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::IntArgument(argc, argv, "--rounds", 3);
  // --products N: a smaller store shows the fixed cost of a run.
  const int products = bench::IntArgument(argc, argv, "--products", 20000);
  try {
    Client admin("");
    const bench::ClosingStore store(admin, "bench_closing_", products);
    const std::string ini = (store.Dir() / "Admin.ini").string();
    bench::WriteClosingIni(ini, store.Stem(), "");

    double best_ours = 1e9, best_raw = 1e9;
    long peak_kib = 0;
    for (int r = 0; r < rounds; ++r) {
      store.ClearHistory(admin, true);
      best_ours =
          std::min(best_ours,
                   Seconds([&] { peak_kib = std::max(peak_kib, bench::RunZelcheckClosing(ini)); }));
      store.CheckWritten(admin, products, "zelcheck");

      store.ClearHistory(admin, false);
      best_raw = std::min(best_raw, Seconds([&] { bench::ReferenceClosing(store.Stem()); }));
    }
    std::printf(
        "stock closing of %d products: zelcheck closing %.3f s (%.0f rows/s, peak %.1f MiB)   "
        "libmariadb %.3f s   ratio %.3f (target <= 1.10)\n",
        products, best_ours, products / best_ours, peak_kib / 1024.0, best_raw,
        best_ours / best_raw);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "closing_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
