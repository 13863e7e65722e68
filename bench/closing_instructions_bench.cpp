// Instructions per copied row of the stock closing, counted by valgrind's callgrind, which gives
// the same figure from run to run however loaded the machine is:
//
//   - `zelcheck closing --yes`, the whole process;
//   - the window's "&Transferencia" handler (fechamento_autopilot on an X display, counted only
//     inside the handler and outside its message boxes, whose waits depend on the scripted
//     operator's polling);
//   - the bare client-library loop: this program run again with --reference-loop, reading the
//     product selection and sending one INSERT per product through the MariaDB client library.
//
// Each is counted on a store of --small and of --large products (default 1,000 and 5,000; the
// same Admin.ini as the window benchmark); the per-row figure is the difference of the two counts
// divided by the difference in rows, so the start-up, the connections and the mail drop out.
// Prints the three figures and the closing's ratios to the loop. --no-window leaves the window
// out; --profiles DIR keeps the callgrind files of both stores there (callgrind_annotate shows
// where the instructions went; scripts/callgrind_per_row.py subtracts the two, function by
// function).
//
// Needs valgrind, the test services (ZEL_TEST_MYSQL_*) and the programs of the same build. A run
// takes a few minutes: every program runs under callgrind, tens of times slower than natively.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "callgrind_count.h"
#include "closing_store.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using bench::Client;
using bench::CountRun;
using bench::FlagArgument;
using bench::TextArgument;

// The counts of one store size.
struct Counts {
  std::uint64_t zelcheck = 0, window = 0, loop = 0;
};

Counts CountStore(Client& admin, int products, const std::string& self, bool window,
                  const fs::path& profiles) {
  const bench::ClosingStore store(admin, "bench_instr_", products);
  const fs::path ini = store.Dir() / "Admin.ini";
  bench::WriteClosingIni(ini.string(), store.Stem(), "TRANSFERENCIA=S\n");
  const fs::path out = profiles.empty() ? store.Dir() : profiles;
  const std::string size = std::to_string(products);
  Counts counts;

  std::fprintf(stderr, "closing_instructions_bench: %d products: zelcheck closing\n", products);
  store.ClearHistory(admin, true);
  counts.zelcheck = CountRun(out, "zelcheck." + size, ZEL_ZELCHECK_PATH,
                             {"closing", "--yes", "--ini", ini.string(), "--log", "-"}, {});
  store.CheckWritten(admin, products, "zelcheck closing");

  if (window) {
    std::fprintf(stderr, "closing_instructions_bench: %d products: the window\n", products);
    const fs::path program = store.Dir() / "fechamento_autopilot";
    fs::copy_file(ZEL_FECHAMENTO_AUTOPILOT_PATH, program, fs::copy_options::overwrite_existing);
    store.ClearHistory(admin, true);
    counts.window = CountRun(
        out, "window." + size, program.string(), {},
        {"zel::StoreProgram::TransferenciaClicked*", "zel::QtUserInterface::ShowMessageBox*"});
    store.CheckWritten(admin, products, "the window");
  }

  std::fprintf(stderr, "closing_instructions_bench: %d products: client-library loop\n", products);
  store.ClearHistory(admin, false);
  counts.loop = CountRun(out, "loop." + size, self, {"--reference-loop", store.Stem()}, {});
  store.CheckWritten(admin, products, "the client-library loop");
  return counts;
}

double PerRow(std::uint64_t small, std::uint64_t large, int rows) {
  return (static_cast<double>(large) - static_cast<double>(small)) / rows;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // The loop itself, run by the benchmark under callgrind.
    if (const std::string stem = TextArgument(argc, argv, "--reference-loop"); !stem.empty()) {
      bench::ReferenceClosing(stem);
      return 0;
    }
    const int small = bench::IntArgument(argc, argv, "--small", 1000);
    const int large = bench::IntArgument(argc, argv, "--large", 5000);
    if (large <= small) {
      std::fprintf(stderr, "%s: --large must be above --small\n", argv[0]);
      return 2;
    }
    const bool window = !FlagArgument(argc, argv, "--no-window");
    const fs::path profiles = TextArgument(argc, argv, "--profiles");
    if (!profiles.empty()) fs::create_directories(profiles);
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    std::optional<bench::Display> display;
    if (window) display.emplace();
    Client admin("");
    const Counts a = CountStore(admin, small, self, window, profiles);
    const Counts b = CountStore(admin, large, self, window, profiles);
    const int rows = large - small;
    const double zelcheck = PerRow(a.zelcheck, b.zelcheck, rows);
    const double loop = PerRow(a.loop, b.loop, rows);
    std::printf(
        "instructions per copied row (%d and %d products): zelcheck closing %.0f   "
        "libmariadb loop %.0f   ratio %.2f (target <= 1.3)\n",
        small, large, zelcheck, loop, zelcheck / loop);
    if (window) {
      const double handler = PerRow(a.window, b.window, rows);
      // Its event passes and repaints run at most every few milliseconds of wall time; under
      // callgrind a row takes tens of times longer, so they come far more often per row than when
      // the program runs natively.
      std::printf(
          "instructions per copied row: the window's handler %.0f   ratio %.2f (its event passes "
          "and repaints are throttled by wall time, which callgrind stretches: an upper bound)\n",
          handler, handler / loop);
    }
    if (!profiles.empty())
      std::printf("callgrind files of both stores (the size is in each name): %s\n",
                  profiles.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "closing_instructions_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
