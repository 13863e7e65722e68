// A store of several machines and operators on one store server: closings run as real processes
// (zelcheck closing), killed (SIGKILL) or paused (SIGSTOP) half-way through the copy. Two settings
// folders stand for two machines; each case has its own throwaway store databases. A failed copy's
// cleanup takes away only that copy's rows, one closing runs at a time on a machine whoever runs
// it, and every row of a copy carries the date on which it started.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "case_program.h"
#include "platform/ansi_text.h"
#include "routines/clock.h"
#include "routines/copy_journal.h"
#include "routines/scripted_ui.h"
#include "routines/store_program.h"
#include "store_databases.h"
#include "support/shell_run.h"
#include "support/test_services.h"

extern char** environ;

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::StoreDb;

constexpr int kProducts = 3000;
constexpr int kStopAtRows = 60;  // rows of a copy when it is paused or killed

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One `zelcheck closing --yes` (or, when `args` asks for it, `--auto`) as a process of its own,
// both streams in `output`; optionally as another user, and with extra environment entries.
class ClosingProcess {
 public:
  struct Account {
    uid_t Uid;
    gid_t Gid;
  };
  ClosingProcess(const std::vector<std::string>& args, const std::string& output,
                 const std::vector<std::string>& extra_environment = {},
                 std::optional<Account> account = std::nullopt)
      : output_(output) {
    std::vector<std::string> argv_text = {ZELCHECK_PATH, "closing"};
    if (std::find(args.begin(), args.end(), "--auto") == args.end()) argv_text.push_back("--yes");
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text(extra_environment);
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int in = ::open("/dev/null", O_RDONLY);
      if (out < 0 || in < 0) ::_exit(126);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      if (account && (::setgroups(1, &account->Gid) != 0 || ::setgid(account->Gid) != 0 ||
                      ::setuid(account->Uid) != 0))
        ::_exit(125);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~ClosingProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::kill(pid_, SIGCONT);
      Wait();
    }
  }
  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  // The exit status; -1 when it was killed by a signal.
  int Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Output() const { return FileText(output_); }

 private:
  std::string output_;
  pid_t pid_ = -1;
};

class ClosingConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::FreshCaseDirectory("zel-concurrency");
    store_.AddStoreWithProducts(kProducts);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A machine: a settings folder of its own with Admin.ini for the store; its Admin.ini path.
  std::string Machine(const std::string& name) {
    const std::string folder = dir_ + "/" + name;
    fs::create_directories(folder);
    return store_.WriteIni(folder, "ATIVO=T", "ENVIAEMAIL=N");
  }

  // The program of the machine whose Admin.ini is `ini`, started in this process (the operator
  // answering Yes), its run log in `log`.
  std::unique_ptr<StoreProgram> StartMachine(ScriptedUi& ui, const std::string& ini,
                                             const std::string& log) {
    StoreProgramOptions options = test::CaseProgramOptions(dir_, ini);
    options.RunLogPath = log;
    return test::StartedProgram(ui, options);
  }

  std::int64_t HistoryRows() {
    return std::stoll(store_.Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque").at(0));
  }

  // Waits until the history holds `rows` rows (the copy of `closing` under way), then pauses it
  // (SIGSTOP).
  void PauseMidCopy(ClosingProcess& closing, std::int64_t rows = kStopAtRows) {
    PauseWhen(closing, [&] { return HistoryRows() >= rows; });
  }
  // Waits until `ready` holds, then pauses `closing` (SIGSTOP).
  void PauseWhen(ClosingProcess& closing, const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ready()) {
      ASSERT_TRUE(closing.Running()) << closing.Output();
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << closing.Output();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Every thread stopped before the store is watched: a thread still running could send one
    // more row after the store looked idle.
    ASSERT_TRUE(test::StopProcessFully(closing.Pid()));
    WaitUntilStoreIsIdle();
  }

  // A statement sent just before the pause still ends on the server: waits until no session of
  // the store database but the test's own runs one.
  void WaitUntilStoreIsIdle() {
    const std::string busy = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" +
                             store_.Name(StoreDb::Store) +
                             "' AND ID <> CONNECTION_ID() AND COMMAND <> 'Sleep'";
    for (int i = 0; i < 500 && store_.Rows(StoreDb::Store, busy).at(0) != "0"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // Kills `closing` half-way through its copy and waits until its session has left the server;
  // the rows it left.
  std::int64_t KillMidCopy(ClosingProcess& closing) {
    PauseMidCopy(closing);
    if (HasFatalFailure()) return -1;
    ::kill(closing.Pid(), SIGKILL);
    EXPECT_EQ(closing.Wait(), -1);
    // Its sessions are the only others on the store database.
    const std::string others = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" +
                               store_.Name(StoreDb::Store) + "' AND ID <> CONNECTION_ID()";
    for (int i = 0; i < 500 && store_.Rows(StoreDb::Store, others).at(0) != "0"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::int64_t rows = HistoryRows();
    EXPECT_GE(rows, kStopAtRows);
    EXPECT_LT(rows, kProducts);  // killed half-way, not after its end
    return rows;
  }

  // "copies|products" lines for the history's rows of branch 4.
  std::vector<std::string> CopiesPerProduct() {
    return store_.Rows(StoreDb::Store,
                       "SELECT n, COUNT(*) FROM (SELECT Codigoproduto, COUNT(*) AS n FROM estoque "
                       "WHERE codigofilial = 4 GROUP BY Codigoproduto) AS c GROUP BY n ORDER BY n");
  }
  std::vector<std::string> Copies(int n) const {
    return {std::to_string(n) + "|" + std::to_string(kProducts)};
  }
  std::vector<std::string> JournalStates() {
    return store_.Rows(StoreDb::Store, "SELECT estado FROM zel_transferencias ORDER BY id");
  }
  static std::string Undone(std::int64_t rows) {
    return " desfeita: " + std::to_string(rows) + " linha(s) removida(s) de estoque.";
  }

  test::StoreDatabases store_;
  std::string dir_;
};

// A copy killed half-way is undone by the next closing into the table, whichever machine runs it:
// the journal, not the machine's record, proves its rows. Its own machine's retry then finds it
// undone and deletes nothing.
TEST_F(ClosingConcurrencyTest, AKilledCopyIsUndoneByTheNextClosingOfAnyMachine) {
  const std::string a = Machine("a"), b = Machine("b");
  ClosingProcess first({"--ini", a}, dir_ + "/a1.txt");
  const std::int64_t left = KillMidCopy(first);
  ASSERT_FALSE(HasFatalFailure());

  ClosingProcess other({"--ini", b}, dir_ + "/b.txt");
  ASSERT_EQ(other.Wait(), 0) << other.Output();
  EXPECT_NE(other.Output().find(Undone(left)), std::string::npos) << other.Output();
  EXPECT_EQ(CopiesPerProduct(), Copies(1));
  ClosingProcess retry({"--ini", a}, dir_ + "/a2.txt");
  ASSERT_EQ(retry.Wait(), 0) << retry.Output();

  EXPECT_NE(retry.Output().find("já tinha sido desfeita: nada foi apagado."), std::string::npos)
      << retry.Output();
  // Machine b's copy and machine a's retry, whole.
  EXPECT_EQ(CopiesPerProduct(), Copies(2));
  EXPECT_EQ(JournalStates(), (std::vector<std::string>{"desfeita", "concluida", "concluida"}));
  EXPECT_FALSE(fs::exists(dir_ + "/a/zel-closing-pending.txt"));
}

// Two machines closing by themselves at the same time: the one that starts while the other's copy
// is under way waits for that copy, finds today's closing complete under the copy lock and writes
// nothing, so the day keeps one copy.
TEST_F(ClosingConcurrencyTest, TwoUnattendedClosingsAtOnceLeaveOneCopy) {
  const std::string a = Machine("a"), b = Machine("b");
  ClosingProcess first({"--auto", "--evening", "00:00", "--ini", a}, dir_ + "/a.txt");
  PauseMidCopy(first);
  ASSERT_FALSE(HasFatalFailure());
  ClosingProcess second({"--auto", "--evening", "00:00", "--ini", b}, dir_ + "/b.txt");
  // Past its first look at the history (the day incomplete) once it has answered the confirmation.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (second.Output().find("> sim\n") == std::string::npos) {
    ASSERT_TRUE(second.Running()) << second.Output();
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << second.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(::kill(first.Pid(), SIGCONT), 0);
  EXPECT_EQ(first.Wait(), 0) << first.Output();
  EXPECT_EQ(second.Wait(), 0) << second.Output();

  EXPECT_NE(second.Output().find("já feito às"), std::string::npos) << second.Output();
  EXPECT_EQ(CopiesPerProduct(), Copies(1));
  EXPECT_EQ(JournalStates(), std::vector<std::string>{"concluida"});
}

TEST_F(ClosingConcurrencyTest, TheCleanupWaitsForAnotherMachinesPausedCopyAndLeavesItWhole) {
  const std::string a = Machine("a"), b = Machine("b");
  ClosingProcess first({"--ini", a}, dir_ + "/a1.txt");
  const std::int64_t left = KillMidCopy(first);
  ASSERT_FALSE(HasFatalFailure());

  ClosingProcess other({"--ini", b}, dir_ + "/b.txt");
  // The copy of machine b, which first undid machine a's, is paused past its first rows, holding
  // the table's copy lock.
  PauseWhen(other, [&] {
    return JournalStates().size() == 2 && JournalStates()[0] == "desfeita" &&
           HistoryRows() >= kStopAtRows;
  });
  ASSERT_FALSE(HasFatalFailure());
  const std::int64_t before = HistoryRows();

  {
    // Machine a's retry meanwhile, waiting 3 s for the lock: it gives up, deleting nothing.
    ScriptedUi ui;
    const auto program = StartMachine(ui, a, dir_ + "/a-run.log");
    ASSERT_FALSE(HasFailure());
    ClosingOptions closing;
    closing.CopyLockWaitSeconds = 3;
    EXPECT_EQ(program->TransferenciaClicked(closing), HandlerOutcome::Failed);
    const std::string failure = AnsiToUtf8(program->LastFailure());
    EXPECT_NE(failure.find("está recebendo outra transferência, da máquina "), std::string::npos)
        << failure;
    EXPECT_NE(failure.find("Aguardei 3 s; nada foi copiado."), std::string::npos) << failure;
    EXPECT_NE(FileText(dir_ + "/a-run.log").find("Aguardando o fim de outra transferência"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(dir_ + "/a/zel-closing-pending.txt"));
  }
  EXPECT_EQ(HistoryRows(), before);

  ASSERT_EQ(::kill(other.Pid(), SIGCONT), 0);
  ASSERT_EQ(other.Wait(), 0) << other.Output();
  EXPECT_NE(other.Output().find("Numero de Registro Filtrados : " + std::to_string(kProducts)),
            std::string::npos);
  EXPECT_NE(other.Output().find(Undone(left)), std::string::npos) << other.Output();
  EXPECT_EQ(HistoryRows(), kProducts);

  ClosingProcess retry({"--ini", a}, dir_ + "/a2.txt");
  ASSERT_EQ(retry.Wait(), 0) << retry.Output();
  EXPECT_NE(retry.Output().find("já tinha sido desfeita"), std::string::npos) << retry.Output();
  EXPECT_EQ(CopiesPerProduct(), Copies(2));
}

TEST_F(ClosingConcurrencyTest, ASecondClosingOnTheMachineIsRefusedNamingTheFirst) {
  const std::string ini = Machine("a");
  ClosingProcess first({"--ini", ini}, dir_ + "/first.txt");
  PauseMidCopy(first);
  ASSERT_FALSE(HasFatalFailure());
  const std::int64_t before = HistoryRows();

  ClosingProcess second({"--ini", ini}, dir_ + "/second.txt");
  EXPECT_EQ(second.Wait(), 1);
  const std::string refusal = second.Output();
  EXPECT_NE(refusal.find("Outro fechamento está em andamento nesta máquina: usuário "),
            std::string::npos)
      << refusal;
  EXPECT_NE(
      refusal.find(", programa zelcheck (processo " + std::to_string(first.Pid()) + "), desde "),
      std::string::npos)
      << refusal;
  // The machine's lock covers the work, not the boxes: the refusal comes with the confirmation's
  // answer, before anything of the closing is done.
  EXPECT_LT(refusal.find("Confirma o Dovazodudo"), refusal.find("Outro fechamento")) << refusal;
  EXPECT_EQ(refusal.find("Numero de Registro Filtrados"), std::string::npos) << refusal;
  EXPECT_EQ(HistoryRows(), before);
  EXPECT_TRUE(fs::exists(dir_ + "/a/zel-closing-pending.txt"));

  ASSERT_EQ(::kill(first.Pid(), SIGCONT), 0);
  ASSERT_EQ(first.Wait(), 0) << first.Output();
  EXPECT_EQ(CopiesPerProduct(), Copies(1));
  EXPECT_FALSE(fs::exists(dir_ + "/a/zel-closing-pending.txt"));
}

// A machine that stops answering while its copy holds the table's copy lock (here a SIGSTOP;
// a power cut or a lost network look the same to the server) keeps it for at most the lock's
// idle bound (5 s here, room for a busy test machine): then the server ends its session, another
// machine's closing gets the lock, undoes the stopped copy and copies whole. When the stopped
// process runs again it writes no further row: its session is gone and the copy does not reconnect.
TEST_F(ClosingConcurrencyTest, AStoppedCopierLosesTheLockWithinItsBoundAndWritesNoMore) {
  const std::string a = Machine("a"), b = Machine("b");
  ClosingProcess first({"--ini", a}, dir_ + "/a.txt", {"ZEL_COPY_LOCK_IDLE_SECONDS=5"});
  PauseMidCopy(first);
  ASSERT_FALSE(HasFatalFailure());
  const std::int64_t left = HistoryRows();

  ScriptedUi ui;
  const auto program = StartMachine(ui, b, dir_ + "/b-run.log");
  ASSERT_FALSE(HasFailure());
  ClosingOptions closing;
  closing.CopyLockWaitSeconds = 20;
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(program->TransferenciaClicked(closing), HandlerOutcome::Completed)
      << program->LastFailure();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(15));
  EXPECT_NE(FileText(dir_ + "/b-run.log").find(Undone(left)), std::string::npos)
      << FileText(dir_ + "/b-run.log");
  EXPECT_EQ(CopiesPerProduct(), Copies(1));

  ASSERT_EQ(::kill(first.Pid(), SIGCONT), 0);
  EXPECT_EQ(first.Wait(), 1) << first.Output();
  EXPECT_EQ(CopiesPerProduct(), Copies(1)) << first.Output();
  EXPECT_EQ(JournalStates(), (std::vector<std::string>{"desfeita", "concluida"}));
}

// Rows that a writer without the copy lock (an older version, a technician) adds with the copy's
// date and branch, while the copy runs and after it failed, are not the failed copy's: its retry
// removes the copy's rows it can tell apart, keeps the others and says how many stay and why. The
// products the writer copied too (1 to 30) cannot be told apart: all their rows stay.
TEST_F(ClosingConcurrencyTest, ALocklessWritersRowsBeforeAndAfterTheFailureStay) {
  const std::string a = Machine("a");
  const std::string today = IsoDateText(SystemClock().Today());
  auto lockless = [&](int products) {
    store_.Exec(StoreDb::Store,
                "INSERT INTO estoque (Codigoproduto, Data, Fechada, codigofilial, Hora) SELECT "
                "seq, '" +
                    today + "', 'F', 4, CURTIME() FROM seq_1_to_" + std::to_string(products));
  };
  ScriptedUi ui;
  const auto program = StartMachine(ui, a, dir_ + "/run.log");
  ASSERT_FALSE(HasFailure());
  // 20 rows half-way through the first 100 of the copy, which then fails (its process stopped).
  ui.OnPendingEvents = [&] {
    if (ui.ProgressPositionValue == 50) lockless(20);
    if (ui.ProgressPositionValue == 100) throw std::runtime_error("the copy stops here");
  };
  ASSERT_EQ(program->TransferenciaClicked(), HandlerOutcome::Failed);
  ui.OnPendingEvents = nullptr;
  lockless(30);  // after the failure
  ASSERT_EQ(HistoryRows(), 150);

  ASSERT_EQ(program->TransferenciaClicked(), HandlerOutcome::Completed) << program->LastFailure();
  const std::string log = FileText(dir_ + "/run.log");
  EXPECT_NE(log.find(Undone(70) + " 80 linha(s) da mesma data e filial ficaram na tabela"),
            std::string::npos)
      << log;
  // Products 1 to 20 have the failed copy's row, two of the writer's and the retry's, 21 to 30
  // the failed copy's, one of the writer's and the retry's.
  EXPECT_EQ(CopiesPerProduct(),
            (std::vector<std::string>{"1|" + std::to_string(kProducts - 30), "3|10", "4|20"}));
}

// A closing killed after its journal entry went to the server and before its planned products
// did (here held up by a lock the test keeps on the planned products' table) leaves no entry: the
// two are one transaction. So the next closing takes none of the rows a writer without the copy
// lock adds afterwards with the copy's date and branch for a failed copy's.
TEST_F(ClosingConcurrencyTest, ACopyKilledBetweenItsJournalEntryAndItsPlannedProductsLeavesNone) {
  const std::string a = Machine("a");
  store_.Exec(StoreDb::Store, CopyJournalCreateStatement());
  store_.Exec(StoreDb::Store, PlannedProductsCreateStatement());
  store_.Exec(StoreDb::Store, "SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
  store_.Exec(StoreDb::Store, "START TRANSACTION");
  // Locks the whole (empty) table's range: any insert into it waits.
  store_.Rows(StoreDb::Store, "SELECT * FROM zel_transferencia_itens FOR UPDATE");
  ClosingProcess first({"--ini", a}, dir_ + "/a1.txt");
  const std::string waiting =
      "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE 'INSERT INTO "
      "zel_transferencia_itens%' AND ID <> CONNECTION_ID()";
  std::vector<std::string> session;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((session = store_.Rows(StoreDb::Store, waiting)).empty()) {
    ASSERT_TRUE(first.Running()) << first.Output();
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << first.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(first.Pid(), SIGKILL);
  EXPECT_EQ(first.Wait(), -1);
  // The server ends the session of a process that is gone (here at once, not once its statement
  // would have ended).
  store_.Exec(StoreDb::Store, "KILL " + session.at(0));
  const std::string gone =
      "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + session.at(0);
  for (int i = 0; i < 500 && store_.Rows(StoreDb::Store, gone).at(0) != "0"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  store_.Exec(StoreDb::Store, "ROLLBACK");
  EXPECT_TRUE(JournalStates().empty());

  const std::string today = IsoDateText(SystemClock().Today());
  store_.Exec(
      StoreDb::Store,
      "INSERT INTO estoque (Codigoproduto, Data, Fechada, codigofilial, Hora) SELECT seq, '" +
          today + "', 'F', 4, CURTIME() FROM seq_1_to_25");
  ClosingProcess next({"--ini", a}, dir_ + "/a2.txt");
  ASSERT_EQ(next.Wait(), 0) << next.Output();
  EXPECT_EQ(next.Output().find("desfeita"), std::string::npos) << next.Output();
  // Products 1 to 25 have the writer's row and the copy's.
  EXPECT_EQ(CopiesPerProduct(),
            (std::vector<std::string>{"1|" + std::to_string(kProducts - 25), "2|25"}));
  EXPECT_EQ(JournalStates(), std::vector<std::string>{"concluida"});
}

// Two operators, each an account of its own in the operators' group, on one machine laid out as
// installed (ZEL_CONFIG_ROOT: the settings folder and the shared state folder under a throwaway
// root, the state folder made as the package makes it). The second operator's closing finds and
// undoes the first one's failed copy. Needs root to make the throwaway accounts.
class TwoOperatorsTest : public ClosingConcurrencyTest {
 protected:
  void SetUp() override {
    ClosingConcurrencyTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "making throwaway accounts needs root";
    suffix_ = std::to_string(::getpid() % 100000);
    group_ = "zelop" + suffix_;
    ASSERT_EQ(test::RunShell("groupadd " + group_).ExitCode, 0);
    for (const char* who : {"a", "b"}) {
      const std::string user = "zel" + std::string(who) + suffix_;
      const test::ShellRun made =
          test::RunShell("useradd -M -N -g " + group_ + " -s /usr/sbin/nologin " + user);
      ASSERT_EQ(made.ExitCode, 0) << made.Err;
      users_.push_back(user);
    }
    root_ = dir_ + "/root";
    state_ = root_ + ZEL_INSTALLED_STATE_DIR;
    fs::create_directories(root_ + ZEL_INSTALLED_CONFIG_DIR);
    fs::create_directories(state_);
    store_.WriteIni(root_ + ZEL_INSTALLED_CONFIG_DIR, "ATIVO=T", "ENVIAEMAIL=N");
    const std::string& state = state_;
    ASSERT_EQ(test::RunShell("chown root:" + group_ + " '" + state + "' && chmod 2770 '" + state +
                             "' && chmod -R a+rX '" + dir_ + "'")
                  .ExitCode,
              0);
  }
  void TearDown() override {
    for (const std::string& user : users_) test::RunShell("userdel " + user);
    if (!group_.empty()) test::RunShell("groupdel " + group_);
    ClosingConcurrencyTest::TearDown();
  }
  ClosingProcess::Account AccountOf(const std::string& user) const {
    const std::string id = test::RunShell("id -u " + user).Out;
    return {static_cast<uid_t>(std::stoul(id)), ::getgrnam(group_.c_str())->gr_gid};
  }
  std::vector<std::string> Environment() const { return {"ZEL_CONFIG_ROOT=" + root_}; }

  std::string suffix_, group_, root_, state_;
  std::vector<std::string> users_;
};

TEST_F(TwoOperatorsTest, TheSecondOperatorUndoesTheFirstOnesFailedCopy) {
  ClosingProcess first({}, dir_ + "/first.txt", Environment(), AccountOf(users_[0]));
  const std::int64_t left = KillMidCopy(first);
  ASSERT_FALSE(HasFatalFailure());
  const std::string record = state_ + "/zel-closing-pending.txt";
  ASSERT_TRUE(fs::exists(record));

  ClosingProcess second({}, dir_ + "/second.txt", Environment(), AccountOf(users_[1]));
  ASSERT_EQ(second.Wait(), 0) << second.Output();
  EXPECT_NE(second.Output().find(Undone(left)), std::string::npos) << second.Output();
  EXPECT_EQ(CopiesPerProduct(), Copies(1));
  EXPECT_FALSE(fs::exists(record));
  // Both operators wrote to the one run log of the machine.
  const std::string log = FileText(state_ + "/zel-closing.log");
  EXPECT_NE(log.find("closing: copy "), std::string::npos) << log;
  EXPECT_NE(log.find(Undone(left)), std::string::npos) << log;
}

// A copy that runs past midnight on the test clock: every row carries the day it started on, and
// none reads 24:00:00 for the day's last half second.
TEST(ClosingAcrossMidnight, EveryRowCarriesTheStartDateAndHoraStopsAt235959) {
  test::StoreDatabases store;
  const std::string dir = test::FreshCaseDirectory("zel-midnight");
  store.AddStoreWithProducts(6);
  TDateTime day = 0;
  ASSERT_TRUE(TryEncodeDate(2026, 12, 31, day));
  // The first row at 23:59:59.600, each next one 0.3 s later.
  FixedClock clock(day + 0.5);
  ScriptedUi ui;
  ui.DefaultAnswer = kIdYes;
  StoreProgramOptions options;
  options.IniPath = store.WriteIni(dir, "ATIVO=T", "ENVIAEMAIL=N");
  options.SiblingDirectory = dir + "/bin/";
  options.TimeSource = &clock;
  StoreProgram program(ui, options);
  ASSERT_EQ(program.CreateDataModule(), HandlerOutcome::Completed) << program.LastFailure();
  ASSERT_EQ(program.WindowCreated(), HandlerOutcome::Completed) << program.LastFailure();
  // The closing starts at 23:59:59.600; the clock moves 0.3 s each time the copy lets events in.
  clock.Set(day + 86399.6 / 86400.0);
  ui.OnPendingEvents = [&clock] { clock.Advance(0.3 / 86400.0); };
  ASSERT_EQ(program.TransferenciaClicked(), HandlerOutcome::Completed) << program.LastFailure();
  EXPECT_EQ(store.Rows(StoreDb::Store, "SELECT DISTINCT Data FROM estoque"),
            std::vector<std::string>{"2026-12-31"});
  // Rows on both sides of midnight, none at 24:00:00.
  EXPECT_EQ(store.Rows(StoreDb::Store,
                       "SELECT SUM(Hora = '23:59:59'), SUM(Hora < '00:00:10'), "
                       "SUM(Hora >= '24:00:00') FROM estoque"),
            std::vector<std::string>{"2|4|0"});
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zel
