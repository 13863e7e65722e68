// A server restarted under an open session: the next command fails with 2013 (lost connection), and
// a new session connects again. Restarting disturbs every other session, so this executable has a
// server of its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../wire_test_support.h"

namespace zel {
namespace {

TEST(ServerRestart, OpenSessionLosesTheConnection) {
  auto before = test::ConnectSession();
  before->Query("SELECT 1");
  before->DiscardPending();
  test::RestartMySqlServer();
  if (HasFatalFailure()) return;
  try {
    before->Query("SELECT 2");
    FAIL() << "a query on a session to the restarted server succeeded";
  } catch (const EMySqlException& e) {
    EXPECT_EQ(e.ErrorCode, CR_SERVER_LOST) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind("Lost connection to MySQL server during query", 0), 0u)
        << e.what();
  }
  auto after = test::ConnectSession();
  after->Query("SELECT 3");
  after->DiscardPending();
}

}  // namespace
}  // namespace zel
