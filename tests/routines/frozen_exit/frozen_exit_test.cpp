// After a closing failed on a server frozen (SIGSTOP) in the middle of the copy, the program's end
// does not wait on that server: the window's "&Sair" path and `zelcheck closing` end within 10 s of
// the error while the server is still frozen. A session whose last command lost its connection is
// discarded, not reset; the pooled local session, whose last command went well, is reset under a
// bound of a few seconds. Each case freezes a server of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../case_program.h"
#include "../store_databases.h"
#include "platform/ansi_text.h"
#include "routines/scripted_ui.h"
#include "routines/store_program.h"
#include "support/test_services.h"

namespace zel {
namespace {

using ExitClock = std::chrono::steady_clock;

// The liveness check gives up on a frozen server after 11 s + 5 s here, and a reconnect after 11 s
// (read once, before the first session): a closing fails within half a minute. A wait on the
// frozen server as long as those at the program's end would break the 10 s.
const bool kShortOverdue = ::setenv("ZEL_MYSQL_REPLY_LIMIT_SECONDS", "11", 1) == 0;
constexpr int kProducts = 4000;

double SecondsSince(ExitClock::time_point start) {
  return std::chrono::duration<double>(ExitClock::now() - start).count();
}

class FrozenExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kShortOverdue);
    dir_ = test::FreshCaseDirectory("zel-frozen-exit");
    store_.AddStoreWithProducts(kProducts);
    ini_ = store_.WriteIni(dir_, "ATIVO=T", "ENVIAEMAIL=N");
  }
  void TearDown() override {
    if (frozen_pid_ > 0) test::ThawMySqlServer(frozen_pid_);
    std::filesystem::remove_all(dir_);
  }
  void Freeze() {
    frozen_pid_ = test::MySqlServerPid();
    ASSERT_TRUE(test::FreezeMySqlServer(frozen_pid_));
  }

  test::StoreDatabases store_;
  std::string dir_, ini_;
  int frozen_pid_ = 0;
};

TEST_F(FrozenExitTest, TheWindowClosesWithin10sOfTheError) {
  ScriptedUi ui;
  ui.DefaultAnswer = kIdYes;
  auto program = std::make_unique<StoreProgram>(ui, test::CaseProgramOptions(dir_, ini_));
  ASSERT_EQ(program->CreateDataModule(), HandlerOutcome::Completed) << program->LastFailure();
  ASSERT_EQ(program->WindowCreated(), HandlerOutcome::Completed) << program->LastFailure();
  ui.OnPendingEvents = [&, done = false]() mutable {
    if (done || ui.ProgressPositionValue != kProducts / 4) return;
    done = true;
    Freeze();
  };
  ASSERT_EQ(program->TransferenciaClicked(), HandlerOutcome::Failed);
  ASSERT_GT(frozen_pid_, 0);
  // The lost connection is shown with the section, server and port it belongs to.
  const auto& db = test::MySqlServer();
  const std::string failure = AnsiToUtf8(program->LastFailure());
  EXPECT_EQ(failure.rfind("tbEstoque: Lost connection to MySQL server during query", 0), 0u)
      << failure;
  EXPECT_NE(failure.find("\n[LOJA] servidor " + db.Host + ", porta " + std::to_string(db.Port) +
                         ": o servidor aceitou a conexão mas parou de responder"),
            std::string::npos)
      << failure;
  // "&Sair": the window's closing handler, then the program's end.
  const auto error_at = ExitClock::now();
  program->WindowClosing();
  program.reset();
  EXPECT_LT(SecondsSince(error_at), 10.0);
}

TEST_F(FrozenExitTest, ZelcheckClosingEndsWithin10sOfTheError) {
  int to_child[2], from_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    ::dup2(from_child[1], 2);
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
    ::execl(ZELCHECK_PATH, ZELCHECK_PATH, "closing", "--yes", "--ini", ini_.c_str(), "--log", "-",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(to_child[1]);
  ::close(from_child[1]);
  std::string output;
  // Reads what the program writes until `done` holds, at most `seconds`; false at its end.
  auto read_until = [&](auto done, double seconds) {
    const auto start = ExitClock::now();
    while (!done() && SecondsSince(start) < seconds) {
      pollfd entry{from_child[0], POLLIN, 0};
      if (::poll(&entry, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(from_child[0], buffer, sizeof buffer);
      if (n <= 0) return false;
      output.append(buffer, static_cast<size_t>(n));
    }
    return true;
  };
  // The server freezes once a quarter of the products is copied.
  read_until([&] { return output.find("progresso 25%") != std::string::npos; }, 120);
  ASSERT_NE(output.find("progresso 25%"), std::string::npos) << output;
  Freeze();
  const size_t frozen_at = output.size();
  auto failed = [&] { return output.find("Lost connection", frozen_at) != std::string::npos; };
  read_until(failed, 120);
  ASSERT_TRUE(failed()) << output;
  const auto error_at = ExitClock::now();
  read_until([] { return false; }, 30);  // to the end of its output
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(from_child[0]);
  EXPECT_LT(SecondsSince(error_at), 10.0) << output;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
}

}  // namespace
}  // namespace zel
