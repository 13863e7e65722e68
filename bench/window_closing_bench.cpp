// The stock closing through the real window: the program with its scripted operator
// (fechamento_autopilot) on an X display closes 20,000 products — start-up, "&Transferencia", Yes,
// one INSERT per row with the gauge and window repainted after each — against the MariaDB client
// library reading the same selection and inserting the same rows one statement at a time. The
// window's time is its "&Transferencia" handler from the press to its end (confirmation, copy,
// usage registration, purge), as the scripted operator measures it; Qt's start-up and the
// operator's polling stay out. Prints both times and their ratio (target <= 1.25), with the whole
// program run beside them; and, in the same rounds, the whole run of `zelcheck closing --yes` over
// the same store, with the handler's time against it (target <= 1.10: the window's gauge, repaints
// and event passes cost at most a tenth more than the terminal's).
//
// Needs the test services (ZEL_TEST_MYSQL_*) and the programs of the same build. Uses $DISPLAY when
// set, else starts a private Xvfb display for the run.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "closing_store.h"
#include "x_display.h"

namespace {

constexpr int kProducts = 20000;

using bench::Client;
using bench::Seconds;

// Runs the program with its scripted operator; returns the seconds its "&Transferencia" handler
// took, as the operator measured them (the line "closing handler: S s" of its output).
double RunProgram(const std::string& program) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(program.c_str(), "fechamento_autopilot", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the window's closing failed (status " + std::to_string(status) + ")");
  constexpr std::string_view kMark = "closing handler: ";
  const size_t at = text.find(kMark);
  if (at == std::string::npos) throw std::runtime_error("the operator did not time the closing");
  double seconds = 0;
  const char* begin = text.c_str() + at + kMark.size();
  if (std::from_chars(begin, text.c_str() + text.size(), seconds).ec != std::errc())
    throw std::runtime_error("the operator's closing time does not read as a number");
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::IntArgument(argc, argv, "--rounds", 3);
  try {
    bench::Display display;
    Client admin("");
    const bench::ClosingStore store(admin, "bench_window_", kProducts);

    // The program beside its Admin.ini.
    const std::string program = (store.Dir() / "fechamento_autopilot").string();
    std::filesystem::copy_file(ZEL_FECHAMENTO_AUTOPILOT_PATH, program,
                               std::filesystem::copy_options::overwrite_existing);
    bench::WriteClosingIni((store.Dir() / "Admin.ini").string(), store.Stem(), "TRANSFERENCIA=S\n");

    double best_window = 1e9, best_handler = 1e9, best_raw = 1e9, best_zelcheck = 1e9;
    const std::string ini = (store.Dir() / "Admin.ini").string();
    for (int r = 0; r < rounds; ++r) {
      store.ClearHistory(admin, true);
      best_zelcheck = std::min(best_zelcheck, Seconds([&] { bench::RunZelcheckClosing(ini); }));
      store.CheckWritten(admin, kProducts, "zelcheck closing");

      store.ClearHistory(admin, true);
      double handler = 0;
      best_window = std::min(best_window, Seconds([&] { handler = RunProgram(program); }));
      best_handler = std::min(best_handler, handler);
      store.CheckWritten(admin, kProducts, "the window");

      store.ClearHistory(admin, false);
      best_raw = std::min(best_raw, Seconds([&] { bench::ReferenceClosing(store.Stem()); }));
    }
    std::printf(
        "stock closing of %d products through the window: closing %.3f s (%.0f rows/s; the whole "
        "program run %.3f s)   libmariadb %.3f s   ratio %.3f (target <= 1.25)\n",
        kProducts, best_handler, kProducts / best_handler, best_window, best_raw,
        best_handler / best_raw);
    std::printf(
        "the window's handler %.3f s   zelcheck closing (the whole run) %.3f s   ratio %.3f "
        "(target <= 1.10)\n",
        best_handler, best_zelcheck, best_handler / best_zelcheck);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_closing_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
