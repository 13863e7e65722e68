// The closing against a database server that fails in the middle of the copy: killed (SIGKILL,
// then restarted on the same port and data) or frozen (SIGSTOP until the reply bound ends the
// statement, then SIGCONT, so that the server may still commit the row it had received). The retry,
// in the same process or in a new one (zelcheck closing), leaves exactly one copy of every product
// dated today. These cases stop their server, so this executable has one of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "../store_databases.h"
#include "platform/ansi_text.h"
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

// A frozen server ends a statement after 3 s here (read once, before the first session).
const bool kShortReplyBound = ::setenv("ZEL_MYSQL_REPLY_LIMIT_SECONDS", "3", 1) == 0;

constexpr int kProducts = 300;
constexpr int kFailAt = 120;  // rows posted when the server fails

bool Alive(int pid) { return ::kill(pid, 0) == 0; }

class ClosingFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kShortReplyBound);
    dir_ = test::FreshCaseDirectory("zel-closing-failure");
    store_.AddStoreWithProducts(kProducts);
    ini_ = store_.WriteIni(dir_, "ATIVO=T", "ENVIAEMAIL=N");
  }

  void TearDown() override {
    // A case that failed half-way must not leave the shared server frozen or down.
    if (frozen_pid_ > 0) test::ThawMySqlServer(frozen_pid_);
    if (down_) std::system(test::MySqlServer().RestartCommand.c_str());
    program_.reset();
    fs::remove_all(dir_);
  }

  // The program's start-up, with the operator answering Yes to every question.
  void Start() {
    ui_ = std::make_unique<ScriptedUi>();
    ui_->DefaultAnswer = kIdYes;
    StoreProgramOptions options;
    options.IniPath = ini_;
    options.SiblingDirectory = dir_ + "/bin/";
    options.RunLogPath = dir_ + "/run.log";
    program_ = std::make_unique<StoreProgram>(*ui_, options);
    ASSERT_EQ(program_->CreateDataModule(), HandlerOutcome::Completed) << program_->LastFailure();
    ASSERT_EQ(program_->WindowCreated(), HandlerOutcome::Completed) << program_->LastFailure();
  }

  // Runs `fault` on the server once kFailAt rows are posted.
  void FailAt(std::function<void(int pid)> fault) {
    ui_->OnPendingEvents = [this, fault, done = false]() mutable {
      if (done || ui_->ProgressPositionValue != kFailAt) return;
      done = true;
      fault(test::MySqlServerPid());
    };
  }

  void KillServer(int pid) {
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    down_ = true;
    for (int i = 0; i < 500 && Alive(pid); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  void RestartServer() {
    test::RestartMySqlServer();
    if (HasFatalFailure()) return;
    down_ = false;
    store_.Reconnect();
  }

  // How many products have how many copies dated today: "copies|products" lines.
  std::vector<std::string> CopiesPerProduct() {
    return store_.Rows(StoreDb::Store,
                       "SELECT n, COUNT(*) FROM (SELECT Codigoproduto, COUNT(*) AS n FROM estoque "
                       "WHERE Data = '" +
                           IsoDateText(SystemClock().Today()) +
                           "' GROUP BY Codigoproduto) AS c GROUP BY n ORDER BY n");
  }
  std::vector<std::string> OneCopyEach() const { return {"1|" + std::to_string(kProducts)}; }
  std::string RecordPath() const { return dir_ + "/zel-closing-pending.txt"; }
  std::string RunLogText() const { return test::FileText(dir_ + "/run.log"); }

  test::StoreDatabases store_;
  std::string dir_, ini_;
  std::unique_ptr<ScriptedUi> ui_;
  std::unique_ptr<StoreProgram> program_;
  int frozen_pid_ = 0;
  bool down_ = false;
};

TEST_F(ClosingFailureTest, KilledServerThenTheNextPressInTheSameWindowLeavesOneCopy) {
  Start();
  FailAt([this](int pid) { KillServer(pid); });
  ASSERT_EQ(program_->TransferenciaClicked(), HandlerOutcome::Failed);
  EXPECT_TRUE(fs::exists(RecordPath()));
  EXPECT_TRUE(ui_->Visible(Widget::Transferencia));
  RestartServer();
  EXPECT_EQ(CopiesPerProduct(), std::vector<std::string>{"1|" + std::to_string(kFailAt)});

  ASSERT_EQ(program_->TransferenciaClicked(), HandlerOutcome::Completed) << program_->LastFailure();
  EXPECT_EQ(CopiesPerProduct(), OneCopyEach());
  EXPECT_FALSE(fs::exists(RecordPath()));
  EXPECT_FALSE(ui_->Visible(Widget::Transferencia));
  const std::string log = RunLogText();
  EXPECT_NE(log.find("desfeita: " + std::to_string(kFailAt) + " linha(s) removida(s) de estoque."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("reconnected"), std::string::npos) << log;
}

TEST_F(ClosingFailureTest, KilledServerThenZelcheckClosingInANewProcessLeavesOneCopy) {
  Start();
  FailAt([this](int pid) { KillServer(pid); });
  ASSERT_EQ(program_->TransferenciaClicked(), HandlerOutcome::Failed);
  program_.reset();  // the process that failed is gone
  RestartServer();

  const test::ShellRun run =
      test::RunShell(std::string("'") + ZELCHECK_PATH + "' closing --yes --ini '" + ini_ +
                     "' --log - < /dev/null 2>&1");
  const std::string& output = run.Out;
  ASSERT_EQ(run.ExitCode, 0) << output;
  EXPECT_NE(
      output.find("* Transferência anterior incompleta de " + IsoDateText(SystemClock().Today()) +
                  " desfeita: " + std::to_string(kFailAt) + " linha(s) removida(s) de estoque.\n"),
      std::string::npos)
      << output;
  EXPECT_EQ(CopiesPerProduct(), OneCopyEach());
  EXPECT_FALSE(fs::exists(RecordPath()));
}

TEST_F(ClosingFailureTest, FrozenServerEndsTheCopyWithLostConnectionAndItsLateRowIsRemoved) {
  Start();
  FailAt([this](int pid) {
    frozen_pid_ = pid;
    ASSERT_TRUE(test::FreezeMySqlServer(pid));
  });
  ASSERT_EQ(program_->TransferenciaClicked(), HandlerOutcome::Failed);
  EXPECT_EQ(
      program_->LastFailure().rfind("tbEstoque: Lost connection to MySQL server during query", 0),
      0u)
      << program_->LastFailure();
  EXPECT_NE(RunLogText().find("closing: error 2013: "), std::string::npos) << RunLogText();
  ASSERT_TRUE(test::ThawMySqlServer(frozen_pid_));
  frozen_pid_ = 0;

  ASSERT_EQ(program_->TransferenciaClicked(), HandlerOutcome::Completed) << program_->LastFailure();
  EXPECT_EQ(CopiesPerProduct(), OneCopyEach());
  EXPECT_FALSE(fs::exists(RecordPath()));
}

TEST_F(ClosingFailureTest, TheFirstPressAfterAServerRestartWorks) {
  Start();
  test::RestartMySqlServer();
  if (HasFatalFailure()) return;
  store_.Reconnect();
  ASSERT_EQ(program_->TransferenciaClicked(), HandlerOutcome::Completed) << program_->LastFailure();
  EXPECT_EQ(CopiesPerProduct(), OneCopyEach());
  // The branch read at start-up is still there: every row carries it.
  EXPECT_EQ(store_.Rows(StoreDb::Store, "SELECT DISTINCT codigofilial FROM estoque"),
            std::vector<std::string>{"4"});
  EXPECT_NE(RunLogText().find("MyLoja: the server had closed the session; reconnected"),
            std::string::npos)
      << RunLogText();
}

// The unattended closing on a frozen store server: nobody is there to wait for, so every wait ends
// by its bound (3 s here), the run ends with status 1 and the error, and nothing is written.
TEST_F(ClosingFailureTest, AutoOnAFrozenServerEndsWithStatusOneWithinTheBounds) {
  frozen_pid_ = test::MySqlServerPid();
  ASSERT_TRUE(test::FreezeMySqlServer(frozen_pid_));
  const auto started = std::chrono::steady_clock::now();
  const test::ShellRun run =
      test::RunShell(std::string("'") + ZELCHECK_PATH + "' closing --auto --evening 00:00 --ini '" +
                     ini_ + "' --log '" + dir_ + "/run.log' < /dev/null 2>&1");
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(test::ThawMySqlServer(frozen_pid_));
  frozen_pid_ = 0;

  const std::string& output = run.Out;
  EXPECT_EQ(run.ExitCode, 1) << output;
  EXPECT_NE(output.find("zelcheck closing: closing ended by an error: Lost connection to MySQL "
                        "server during query"),
            std::string::npos)
      << output;
  // A few waits of the run (start-up, closing), each ended by the 3 s bound.
  EXPECT_LT(waited, std::chrono::seconds(60)) << output;
  EXPECT_NE(RunLogText().find("closing (automatic): ended by an error"), std::string::npos)
      << RunLogText();
  EXPECT_EQ(store_.Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"),
            std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace zel
