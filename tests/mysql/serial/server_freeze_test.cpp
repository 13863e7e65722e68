// A server that stops answering (SIGSTOP) ends the statement with the lost-connection error in both
// facades, even when the caller asked for no timeout at all, while a busy one keeps its session: a
// 100-second statement gets its answer. The overdue interval of the liveness check is shortened
// here through ZEL_MYSQL_REPLY_LIMIT_SECONDS, so the check runs often during the long statement.
// Freezing the shared server disturbs every other session, so this executable runs alone
// (RUN_SERIAL).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "../session_support.h"
#include "mysql/session/my_error.h"

namespace zel {
namespace {

using test::Facade;

// Read once by the protocol code, before the first session.
const bool kShortReplyBound = ::setenv("ZEL_MYSQL_REPLY_LIMIT_SECONDS", "2", 1) == 0;

// Freezes the server for its lifetime.
class FrozenServer {
 public:
  FrozenServer() : pid_(test::MySqlServerPid()) { frozen_ = test::FreezeMySqlServer(pid_); }
  ~FrozenServer() { test::ThawMySqlServer(pid_); }
  bool Frozen() const { return frozen_; }

 private:
  int pid_;
  bool frozen_ = false;
};

class ServerFreeze : public ::testing::TestWithParam<Facade> {};

TEST_P(ServerFreeze, AStatementToAFrozenServerEndsWithLostConnection) {
  ASSERT_TRUE(kShortReplyBound);
  auto c = test::NewConnection(GetParam());
  c->Connect();
  c->API().SetTimeout(c->Handle(), 0);  // "no limit": one year
  int code = 0;
  std::string text;
  {
    FrozenServer frozen;
    ASSERT_TRUE(frozen.Frozen());
    try {
      c->ExecuteInternal("SELECT 1");
    } catch (const EDbError& e) {
      code = e.ErrorCode;
      text = e.what();
    }
  }
  EXPECT_EQ(code, 2013) << text;
  EXPECT_EQ(text.rfind("Lost connection to MySQL server during query", 0), 0u) << text;
  // The thawed server takes new sessions as before.
  auto after = test::NewConnection(GetParam());
  after->Connect();
  EXPECT_EQ(test::QueryValue(*after, "SELECT 5"), "5");
}

// Both modes at once (one statement's time for both): each session is asked about every 2 s
// whether its server lives, and the server, busy but alive, answers every time.
TEST(BusyServer, AHundredSecondStatementGetsItsAnswerInBothModes) {
  ASSERT_TRUE(kShortReplyBound);
  std::string answers[2];
  std::string failures[2];
  std::thread sessions[2];
  const Facade facades[2] = {Facade::Direct, Facade::ClientLibrary};
  for (int i = 0; i < 2; ++i) {
    sessions[i] = std::thread([&, i] {
      try {
        auto c = test::NewConnection(facades[i]);
        c->Connect();
        answers[i] = test::QueryValue(*c, "SELECT SLEEP(100) + 7");
      } catch (const std::exception& e) {
        failures[i] = e.what();
      }
    });
  }
  for (std::thread& t : sessions) t.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(test::FacadeName(facades[i]));
    EXPECT_EQ(failures[i], "");
    EXPECT_EQ(answers[i], "7");
  }
}

INSTANTIATE_TEST_SUITE_P(Facades, ServerFreeze,
                         ::testing::Values(Facade::Direct, Facade::ClientLibrary),
                         [](const auto& param_info) {
                           return std::string(test::FacadeName(param_info.param));
                         });

}  // namespace
}  // namespace zel
