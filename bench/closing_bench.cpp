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
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "closing_store.h"

namespace {


using bench::Client;
using bench::Seconds;

// Runs zelcheck closing --yes with its output thrown away; returns its peak resident set in KiB.
long RunZelcheck(const std::string& ini) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    ::execl(ZEL_ZELCHECK_PATH, "zelcheck", "closing", "--yes", "--ini", ini.c_str(), "--log", "-",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("zelcheck closing failed (status " + std::to_string(status) + ")");
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::RoundsArgument(argc, argv, 3);
  int products = 20000;  // --products N: a smaller store shows the fixed cost of a run
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--products") == 0) products = std::max(1, std::atoi(argv[i + 1]));
  const std::string stem = "bench_closing_" + std::to_string(::getpid()) + "_";
  const std::string dir = (std::filesystem::temp_directory_path() / stem).string();
  try {
    Client admin("");
    bench::CreateClosingStore(admin, stem, products);
    std::filesystem::create_directories(dir);
    const std::string ini = dir + "/Admin.ini";
    bench::WriteClosingIni(ini, stem, "");

    double best_ours = 1e9, best_raw = 1e9;
    long peak_kib = 0;
    for (int r = 0; r < rounds; ++r) {
      admin.Exec("DELETE FROM " + stem + "store.estoque");
      admin.Exec("DELETE FROM " + stem + "store.trabalhos");
      best_ours = std::min(best_ours, Seconds([&] { peak_kib = std::max(peak_kib, RunZelcheck(ini)); }));
      const auto written = admin.Query("SELECT COUNT(*) FROM " + stem + "store.estoque");
      if (written.at(0).at(0) != std::to_string(products))
        throw std::runtime_error("zelcheck wrote " + written.at(0).at(0) + " rows");

      admin.Exec("DELETE FROM " + stem + "store.estoque");
      best_raw = std::min(best_raw, Seconds([&] { bench::ReferenceClosing(stem); }));
    }
    std::printf("stock closing of %d products: zelcheck closing %.3f s (%.0f rows/s, peak %.1f MiB)   "
                "libmariadb %.3f s   ratio %.3f (target <= 1.10)\n",
                products, best_ours, products / best_ours, peak_kib / 1024.0, best_raw,
                best_ours / best_raw);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "closing_bench: %s\n", e.what());
    try {
      bench::DropClosingStore(stem);
    } catch (...) {
    }
    return 1;
  }
  bench::DropClosingStore(stem);
  std::filesystem::remove_all(dir);
  return 0;
}
