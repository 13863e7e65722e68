// A server that stops answering (SIGSTOP) ends the statement with the lost-connection error in both
// facades, even when the caller asked for no timeout at all (a busy server keeps its session:
// busy_server_test.cpp), and a ping finds the session gone; the client library's ping is watched on
// the calling thread and starts no watch thread. The overdue interval of the liveness check is
// shortened here through ZEL_MYSQL_REPLY_LIMIT_SECONDS. Freezing the server disturbs every other
// session on it, so this executable has a server of its own (tests/CMakeLists.txt,
// zel_private_test_server).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "../session_support.h"
#include "mysql/facade/reply_watch.h"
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

TEST_P(ServerFreeze, APingToAFrozenServerFindsTheSessionGone) {
  ASSERT_TRUE(kShortReplyBound);
  // Each case runs in a process of its own under ctest; run together, an earlier case may have
  // started the watch thread already.
  const bool watch_started_before = TReplyWatch::Started();
  auto c = test::NewConnection(GetParam());
  c->Connect();
  c->API().SetTimeout(c->Handle(), 0);  // "no limit": one year
  EXPECT_TRUE(c->CheckIsValid());
  {
    FrozenServer frozen;
    ASSERT_TRUE(frozen.Frozen());
    EXPECT_FALSE(c->CheckIsValid());
  }
  if (!watch_started_before) {
    EXPECT_FALSE(TReplyWatch::Started());
  }
  // A statement afterwards is still watched by the thread.
  if (GetParam() == Facade::ClientLibrary && !watch_started_before) {
    auto after = test::NewConnection(GetParam());
    after->Connect();
    EXPECT_EQ(test::QueryValue(*after, "SELECT 5"), "5");
    EXPECT_TRUE(TReplyWatch::Started());
  }
}

INSTANTIATE_TEST_SUITE_P(Facades, ServerFreeze,
                         ::testing::Values(Facade::Direct, Facade::ClientLibrary),
                         [](const auto& param_info) {
                           return std::string(test::FacadeName(param_info.param));
                         });

}  // namespace
}  // namespace zel
