// The closing against a store server killed (SIGKILL) at several moments of a copy into the
// MyISAM history table, then restarted on the same data, and the closing retried: in the same
// window, by `zelcheck closing` in a new process, or by the unattended `zelcheck closing --auto`.
// Whatever the moment, the retry leaves every product exactly once and no copy left running in
// the journal; a copy whose rows were all in when the server died is kept, not copied again.
// The server is this program's own (a CTest fixture, tests/routines/CMakeLists.txt), so these
// cases run beside the rest of the tests.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "../case_program.h"
#include "../store_databases.h"
#include "routines/clock.h"
#include "routines/scripted_ui.h"
#include "routines/store_program.h"
#include "support/file_text.h"
#include "support/shell_run.h"
#include "support/test_services.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::StoreDb;

constexpr int kProducts = 300;

enum class Retry { SameWindow, NewProcess, Unattended };

struct Moment {
  const char* What;
  int AfterRow;     // the server dies once this many rows are posted...
  int DelayMicros;  // ...at once (0), or this long later, while the next rows are being sent
  Retry How;
  bool AllRowsIn;  // the copy's rows were all in: the retry keeps them and copies nothing
};

class ClosingCrashTest : public ::testing::TestWithParam<Moment> {
 protected:
  void SetUp() override {
    dir_ = test::FreshCaseDirectory("zel-closing-crash");
    store_ = std::make_unique<test::StoreDatabases>();
    store_->AddStoreWithProducts(kProducts);
    ini_ = store_->WriteIni(dir_, "ATIVO=T", "ENVIAEMAIL=N");
  }
  void TearDown() override {
    if (killer_.joinable()) killer_.join();
    if (down_) test::RestartMySqlServer();
    program_.reset();
    store_.reset();
    fs::remove_all(dir_);
  }

  void KillServer(int pid) {
    ::kill(pid, SIGKILL);
    down_ = true;
    for (int i = 0; i < 500 && ::kill(pid, 0) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  std::vector<std::string> CopiesPerProduct() {
    return store_->Rows(StoreDb::Store,
                        "SELECT n, COUNT(*) FROM (SELECT Codigoproduto, COUNT(*) AS n FROM estoque "
                        "WHERE Data = '" +
                            IsoDateText(SystemClock().Today()) +
                            "' GROUP BY Codigoproduto) AS c GROUP BY n ORDER BY n");
  }
  std::vector<std::string> Controles() {
    return store_->Rows(StoreDb::Store, "SELECT Controle FROM estoque ORDER BY Controle");
  }

  test::ShellRun Zelcheck(const std::string& mode) {
    return test::RunShell(std::string("'") + ZELCHECK_PATH + "' closing " + mode + " --ini '" +
                          ini_ + "' --log '" + dir_ + "/run.log' < /dev/null 2>&1");
  }

  std::unique_ptr<test::StoreDatabases> store_;
  std::string dir_, ini_;
  std::unique_ptr<ScriptedUi> ui_;
  std::unique_ptr<StoreProgram> program_;
  std::thread killer_;
  bool down_ = false;
};

TEST_P(ClosingCrashTest, TheRetryLeavesEveryProductExactlyOnce) {
  const Moment& m = GetParam();
  ui_ = std::make_unique<ScriptedUi>();
  program_ = test::StartedProgram(*ui_, test::CaseProgramOptions(dir_, ini_));
  ASSERT_FALSE(HasFailure());
  const int pid = test::MySqlServerPid();
  ui_->OnPendingEvents = [this, &m, pid, done = false]() mutable {
    // A delayed kill lands while the next row is on its way or right after it, never after the
    // copy's end, however fast the machine: the copy goes no further until it has landed.
    if (done && killer_.joinable()) killer_.join();
    if (done || ui_->ProgressPositionValue != m.AfterRow) return;
    done = true;
    if (m.DelayMicros == 0) return KillServer(pid);
    killer_ = std::thread([this, pid, delay = m.DelayMicros] {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      ::kill(pid, SIGKILL);
    });
    down_ = true;
  };
  ASSERT_EQ(program_->TransferenciaClicked(), HandlerOutcome::Failed);
  if (killer_.joinable()) killer_.join();
  test::RestartMySqlServer();
  ASSERT_FALSE(HasFatalFailure());
  down_ = false;
  store_->Reconnect();
  const std::vector<std::string> before = Controles();

  std::string output;
  switch (m.How) {
    case Retry::SameWindow:
      ASSERT_EQ(program_->TransferenciaClicked(), HandlerOutcome::Completed)
          << program_->LastFailure();
      break;
    case Retry::NewProcess:
    case Retry::Unattended: {
      program_.reset();  // the process that failed is gone
      const test::ShellRun run =
          Zelcheck(m.How == Retry::Unattended ? "--auto --evening 00:00" : "--yes");
      ASSERT_EQ(run.ExitCode, 0) << run.Out;
      output = run.Out;
      break;
    }
  }
  EXPECT_EQ(CopiesPerProduct(), std::vector<std::string>{"1|" + std::to_string(kProducts)})
      << output;
  if (m.AllRowsIn) {
    EXPECT_EQ(Controles(), before) << output;
    // zelcheck history counts the copy as the closing does: one operator's copy today.
    const std::string page = dir_ + "/history.html";
    const test::ShellRun history =
        test::RunShell(std::string("'") + ZELCHECK_PATH + "' history --days 1 --ini '" + ini_ +
                       "' --html '" + page + "' 2>&1");
    EXPECT_EQ(history.ExitCode, 0) << history.Out;
    EXPECT_NE(test::FileText(page).find("<td data-rotulo=\"Observação\">manual</td>"),
              std::string::npos)
        << test::FileText(page);
    // A manual closing afterwards resolves the copy as complete and copies nothing more.
    const test::ShellRun manual = Zelcheck("--yes");
    EXPECT_EQ(manual.ExitCode, 0) << manual.Out;
    EXPECT_NE(manual.Out.find("foi dada como concluída"), std::string::npos) << manual.Out;
    EXPECT_EQ(Controles(), before) << manual.Out;
  }
  EXPECT_EQ(store_->Rows(StoreDb::Store,
                         "SELECT COUNT(*) FROM zel_transferencias WHERE estado = 'copiando'"),
            std::vector<std::string>{"0"})
      << output;
  EXPECT_FALSE(fs::exists(dir_ + "/zel-closing-pending.txt")) << output;
}

INSTANTIATE_TEST_SUITE_P(
    ServerKilled, ClosingCrashTest,
    ::testing::Values(Moment{"EarlyRightAfterTheFirstRow", 1, 0, Retry::SameWindow, false},
                      Moment{"HalfWayDuringARow", 150, 700, Retry::NewProcess, false},
                      Moment{"LateDuringARow", 280, 1500, Retry::Unattended, false},
                      Moment{"RightAfterTheLastRow", kProducts, 0, Retry::Unattended, true}),
    [](const ::testing::TestParamInfo<Moment>& param) { return std::string(param.param.What); });

}  // namespace
}  // namespace zel
