// The check before use against a real server restart: a connection that counts as open but whose
// server has gone is reconnected in place (its datasets stay open, AfterConnect fires); a healthy
// or closed connection is left alone; a server still down raises the connect error and the
// connection counts as closed until the next connect. The program has a server of its own (it
// restarts and kills it).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "../connection_support.h"
#include "dataaccess/connection_check.h"
#include "mysql/session/my_error.h"

namespace zel {
namespace {

TEST(ReopenIfGone, ReconnectsInPlaceAfterARestartAndLeavesHealthyOrClosedConnectionsAlone) {
  auto c = test::NewMyConnection("MyLoja");
  test::FakeDataset ds(*c, "tbEstoque");
  int after_connect = 0;
  c->AfterConnect = [&](TComponent&) { ++after_connect; };
  ds.Open("SELECT 1");
  const unsigned long before = test::ThreadId(*c);
  EXPECT_FALSE(ReopenIfGone(*c));
  EXPECT_EQ(test::ThreadId(*c), before);

  test::RestartMySqlServer();
  after_connect = 0;
  EXPECT_TRUE(ReopenIfGone(*c));
  EXPECT_TRUE(c->Connected());
  EXPECT_EQ(test::Scalar(*c->Session(), "SELECT 7"), "7");
  EXPECT_EQ(after_connect, 1);
  EXPECT_TRUE(ds.Active);
  EXPECT_EQ(ds.Disconnects, 0);

  c->Close();
  EXPECT_FALSE(ReopenIfGone(*c));
  EXPECT_FALSE(c->Connected());
}

TEST(ReopenIfGone, AServerStillDownRaisesTheConnectErrorAndTheNextConnectWorks) {
  auto c = test::NewMyConnection("MyLoja");
  test::FakeDataset ds(*c, "tbEstoque");
  ds.Open("SELECT 1");
  const int pid = test::MySqlServerPid();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  for (int i = 0; i < 500 && ::kill(pid, 0) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int code = 0;
  try {
    ReopenIfGone(*c);
  } catch (const EDbError& e) {
    code = e.ErrorCode;
  }
  test::RestartMySqlServer();
  EXPECT_EQ(code, 2003);
  EXPECT_FALSE(c->Connected());
  EXPECT_TRUE(ds.Active);  // what it fetched stays
  const int connects = ds.Connects;
  c->Open();
  EXPECT_EQ(test::Scalar(*c->Session(), "SELECT 8"), "8");
  EXPECT_EQ(ds.Connects, connects + 1);
}

}  // namespace
}  // namespace zel
