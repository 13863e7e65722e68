// Lost connections across a real server restart: the data module's connection-lost handler (five
// reconnect-and-execute answers, then raise) with LocalFailover on. The program has a server of its
// own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../connection_support.h"

namespace zel {
namespace {

TEST(ServerRestart, CounterHandlerReconnectsFiveTimesThenRaises) {
  auto c = test::NewMyConnection("MyLoja");
  c->Options().SetLocalFailover(true);
  test::FakeDataset ds(*c, "tbEstoque");
  int counter = 0;
  c->OnConnectionLost = [&](TComponent&, TComponent*, TConnLostCause, TRetryMode& mode) {
    ++counter;
    mode = counter <= 5 ? rmReconnectExecute : rmRaise;
  };
  ds.Open("SELECT 1");
  for (int round = 1; round <= 5; ++round) {
    test::RestartMySqlServer();
    ds.Open("SELECT 2");
    EXPECT_EQ(ds.Reexecutions, round);
    EXPECT_TRUE(c->Connected());
  }
  test::RestartMySqlServer();
  try {
    ds.Open("SELECT 3");
    FAIL() << "the sixth loss was not raised";
  } catch (const EMyError& e) {
    EXPECT_TRUE(e.IsFatalError()) << e.what();
  }
  EXPECT_EQ(counter, 6);
  EXPECT_FALSE(c->Connected());
  c->Open();
  EXPECT_TRUE(c->Connected());
}

TEST(ServerRestart, PooledSessionAfterRestartIsReplacedWhenInvalidated) {
  TMyConnectionPoolManager::FreeInstance();
  auto c = test::NewMyConnection();
  c->SetPooling(true);
  c->Open();
  c->Close();
  test::RestartMySqlServer();
  TMyConnectionParameters parameters;
  c->FillPoolParameters(parameters);
  TMyConnectionPoolManager::Instance()->FindPool(parameters)->Invalidate();
  c->Open();
  EXPECT_EQ(test::Scalar(*c->Session(), "SELECT 1"), "1");
  c->Close();
  TMyConnectionPoolManager::FreeInstance();
}

}  // namespace
}  // namespace zel
