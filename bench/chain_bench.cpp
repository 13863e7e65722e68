// The owner's chain: `zelcheck chain` over N stores served by the test server (one database each,
// a history of 40 days x P products written a day at a time as closings write it, every store
// closed yesterday), against `zelcheck chain` over one store alone (the slowest of a sample), and
// the bytes the server sent per store (its Bytes_sent counter across the run, divided by N). Goal:
// the chain within 3 times the single store. A second run puts 10 more stores behind loopback
// ports that drop connection attempts, first in the file so that they hold workers from the start:
// its total must stay within one connect bound (25 s) of the first run's.
//
// On one test server the literal ratio measures that server's processors more than the chain: N
// stores' groupings cannot end sooner than their processor time spread over its cores. So the
// run also reads the processor time the test server (its process, through /proc) and zelcheck
// spent, and prints the chain's time against that work divided by the machine's processors: near
// 1, the chain only waits for the work its stores ask of their servers. On a machine shared with
// other work, that work takes processors too: so the run also reads the machine's busy and idle
// time (/proc/stat) and prints which share of the processor time left to the chain its server and
// zelcheck used (near 100%: nothing in the chain serialises or delays; idle processors while the
// chain runs would say it does). The single store's server time, times N over the processors, is
// printed beside it.
//
//   chain_bench [--stores 100] [--products 2000] [--rounds 3] [--parallel 16] [--zelcheck PATH]
//
// Needs the test services (ZEL_TEST_MYSQL_*) on this machine and the zelcheck program of the same
// build (or the one given). Filling 100 stores writes 8 million rows: run it alone on the machine.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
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

std::string zelcheck_path = ZEL_ZELCHECK_PATH;

// Runs `zelcheck chain --batch` over `stores` and returns its lines (standard error joined) and
// exit status.
struct ChainRun {
  std::string Out;
  int Status = -1;
};

ChainRun RunChain(const std::filesystem::path& stores, const std::string& ini,
                  const std::string& parallel) {
  const std::string command = "'" + zelcheck_path + "' chain --batch --stores '" + stores.string() +
                              "' --ini '" + ini + "' --parallel " + parallel + " 2>&1";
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

// The processor time (user and system, seconds) a process has used, from /proc; negative when it
// cannot be read (the server is not a process of this machine).
double ProcessSeconds(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(in, text);
  const size_t end = text.rfind(')');
  if (pid <= 0 || end == std::string::npos) return -1;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The machine's processor time so far, all processors together, in clock ticks: busy and idle
// (waiting for input or output counts as idle).
struct MachineTicks {
  double Busy = 0, Idle = 0;
};

MachineTicks ReadMachineTicks() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  in >> cpu;
  MachineTicks ticks;
  double value = 0;
  for (int i = 0; i < 8 && in >> value; ++i) (i == 3 || i == 4 ? ticks.Idle : ticks.Busy) += value;
  return ticks;
}

// One run of `zelcheck chain` (its output thrown away): the wall time, its own processor time and
// the test server's over the run, and the share of the machine's processor time left idle.
struct Timed {
  double Wall = 0, Client = 0, Server = 0, Idle = 0;
  double Busy = 0;  // the machine's busy processor time over the run, seconds
};

Timed RunTimed(const std::vector<std::string>& args, long server_pid) {
  std::vector<std::string> copies = {"zelcheck"};
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Timed timed;
  const double server_before = ProcessSeconds(server_pid);
  const MachineTicks machine_before = ReadMachineTicks();
  timed.Wall = Seconds([&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::execv(zelcheck_path.c_str(), argv.data());
      ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
      throw std::runtime_error("zelcheck chain did not end with status 0");
    timed.Client = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  });
  timed.Server = ProcessSeconds(server_pid) - server_before;
  const MachineTicks machine_after = ReadMachineTicks();
  const double idle = machine_after.Idle - machine_before.Idle;
  const double busy = machine_after.Busy - machine_before.Busy;
  timed.Idle = idle + busy > 0 ? idle / (idle + busy) : 0;
  timed.Busy = busy / static_cast<double>(::sysconf(_SC_CLK_TCK));
  return timed;
}

// The test server's process id, from its pid file; 0 when it cannot be read.
long ServerPid(Client& admin) {
  std::ifstream in(admin.Query("SELECT @@pid_file").at(0).at(0));
  long pid = 0;
  in >> pid;
  return ProcessSeconds(pid) < 0 ? 0 : pid;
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
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--zelcheck") zelcheck_path = argv[i + 1];
  const std::string stem = "bench_chain_" + std::to_string(::getpid()) + "_";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / stem;
  std::filesystem::create_directories(dir);
  Client admin("");
  std::vector<std::string> databases;
  int status = 0;
  try {
    // One store filled a day at a time, oldest first, as closings write it; the others copied from
    // it: every store closed each of the last 40 days.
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
        for (int day = kDays; day >= 1; --day)
          admin.Exec("INSERT INTO " + db +
                     ".estoque (Codigoproduto, Quantidade, Data, Fechada, Hora, descricao, "
                     "codigofilial, custo, preco) SELECT p.seq, IF(p.seq % 7 = 0, " +
                     std::to_string(day % 3) + ", p.seq % 50), CURDATE() - INTERVAL " +
                     std::to_string(day) +
                     " DAY, 'F', SEC_TO_TIME(72000 + p.seq % 3600), CONCAT('Produto numero ', "
                     "p.seq), 1, p.seq % 700 / 10, p.seq % 1000 / 10 FROM seq_1_to_" +
                     std::to_string(products) + " AS p ORDER BY p.seq");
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
    const long server_pid = ServerPid(admin);
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);

    // One store alone, for a sample spread over the chain; the slowest counts. The server's
    // processor time for one store is the mean of the sample's runs (the kernel counts it in
    // clock ticks).
    double single = 0, single_server = 0;
    int single_runs = 0;
    for (int i = 0; i < stores; i += std::max(1, stores / 10)) {
      const std::filesystem::path one = dir / ("loja" + std::to_string(i) + ".ini");
      WriteFile(one, Section("Loja " + std::to_string(i), databases[i], port));
      double best = 1e9;
      for (int r = 0; r < rounds; ++r) {
        const Timed run = RunTimed({"chain", "--stores", one.string(), "--ini", ini}, server_pid);
        best = std::min(best, run.Wall);
        single_server += run.Server;
        ++single_runs;
      }
      single = std::max(single, best);
    }
    single_server /= std::max(1, single_runs);

    Timed whole{1e9, 0, 0};
    double bytes = 0;
    for (int r = 0; r < rounds; ++r) {
      const double before = BytesSent(admin);
      const Timed run = RunTimed(
          {"chain", "--stores", chain_file.string(), "--ini", ini, "--parallel", par}, server_pid);
      if (run.Wall < whole.Wall) whole = run;
      // Less the counter's own reply.
      bytes = (BytesSent(admin) - before) / stores;
    }
    std::printf(
        "chain of %d stores (%d days x %d products each), --parallel %d: %.3f s; one store alone "
        "(slowest of a sample) %.3f s; ratio %.2f (goal <= 3); %.0f bytes received per store\n",
        stores, kDays, products, parallel, whole.Wall, single, whole.Wall / single, bytes);
    if (server_pid != 0) {
      const double work = (whole.Server + whole.Client) / static_cast<double>(cores);
      const double singles = single_server * stores / static_cast<double>(cores);
      // What other programs of the machine took meanwhile is not the chain's to use.
      const double others = std::max(0.0, whole.Busy - whole.Server - whole.Client);
      const double left = whole.Wall * static_cast<double>(cores) - others;
      std::printf(
          "what the chain adds on this machine (%ld processors): the store server worked %.3f s "
          "and zelcheck %.3f s of processor time, at least %.3f s on %ld processors; the chain "
          "took %.2f times that (1: it only waits for its stores' servers). Other programs took "
          "%.3f s of processor time meanwhile and %.0f%% stayed idle: of the processor time left "
          "to the chain, its server and zelcheck used %.0f%%. One store alone costs its server "
          "%.3f s: %d stores, %.3f s over %ld processors; the chain took %.2f times that\n",
          cores, whole.Server, whole.Client, work, cores, whole.Wall / work, others,
          100 * whole.Idle, left > 0 ? 100 * (whole.Server + whole.Client) / left : 0.0,
          single_server, stores, singles, cores, whole.Wall / singles);
    } else {
      std::printf("the test server's processor time cannot be read here (not a local process)\n");
    }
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
        kDroppedStores, dropped, dropped - whole.Wall);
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
