// Connection pooling against the test server: reuse without a new login, clean sessions for the
// next connection, which parameter sets share a pool, the slot limit and its wait, maintenance
// passes, invalidation, the check of long-idle sessions, lifetime, and the
// validation thread running beside connecting threads (this program also runs under
// ThreadSanitizer). The program has a server of its own: it reads the server's global login
// counter.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <unistd.h>

#include "../connection_support.h"
#include "dataaccess/my_query.h"
#include "dataaccess/wait_hooks.h"
#include "platform/ansi_text.h"
#include "support/dropping_listener.h"

namespace zel {
namespace {

using test::NewMyConnection;
using test::Observer;
using test::ThreadId;

// Every test starts with no manager and the product's waits, the validation thread kept quiet
// unless a test asks for it.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TMyConnectionPoolManager::FreeInstance();
    TConnectionPoolManager::Timings() = TPoolTimings{};
    TConnectionPoolManager::Timings().ValidatePeriodMs = 3600 * 1000;
  }
  void TearDown() override {
    TMyConnectionPoolManager::FreeInstance();
    TConnectionPoolManager::Timings() = TPoolTimings{};
  }
  static std::unique_ptr<TMyConnection> Pooled(const std::string& name = "MyConnection1") {
    auto c = NewMyConnection(name);
    c->SetPooling(true);
    return c;
  }
  static TMyConnectionParameters ParametersOf(const TMyConnection& c) {
    TMyConnectionParameters p;
    c.FillPoolParameters(p);
    return p;
  }
  static TLocalConnectionPool* PoolOf(const TMyConnection& c) {
    auto* manager = TMyConnectionPoolManager::Instance();
    if (manager == nullptr) return nullptr;
    return dynamic_cast<TLocalConnectionPool*>(manager->FindPool(ParametersOf(c)));
  }
  Observer observer_;
};

TEST_F(PoolTest, ReconnectReusesTheSessionWithoutANewLogin) {
  auto c = Pooled();
  c->Open();
  const unsigned long thread = ThreadId(*c);
  c->Close();
  EXPECT_EQ(c->Session(), nullptr);  // given back
  ASSERT_NE(PoolOf(*c), nullptr);
  EXPECT_EQ(PoolOf(*c)->PooledCount(), 1);
  const long logins = observer_.Logins();
  c->Open();
  EXPECT_EQ(ThreadId(*c), thread);
  EXPECT_EQ(test::Scalar(*c->Session(), "SELECT CONNECTION_ID()"), std::to_string(thread));
  EXPECT_EQ(observer_.Logins(), logins);
  EXPECT_EQ(PoolOf(*c)->PooledCount(), 0);
  EXPECT_EQ(PoolOf(*c)->TakenCount(), 1);
  // A second connection with the same parameters gets a session of its own.
  auto d = Pooled("MyConnection2");
  d->Open();
  EXPECT_NE(ThreadId(*d), thread);
  EXPECT_EQ(TMyConnectionPoolManager::Instance()->PoolCount(), 1);
}

TEST(PoolParameters, EqualsComparesAsThePoolKeyDoes) {
  TMyConnectionParameters base;
  base.Server = "Loja.Local";
  base.Username = "root";
  base.Password = "Vex5813";
  base.Database = "Estoque";
  struct Case {
    const char* what;
    void (*change)(TMyConnectionParameters&);
    bool equal;
  } cases[] = {
      {"same", [](TMyConnectionParameters&) {}, true},
      {"server case", [](TMyConnectionParameters& p) { p.Server = "LOJA.local"; }, true},
      {"user case", [](TMyConnectionParameters& p) { p.Username = "ROOT"; }, true},
      {"database case", [](TMyConnectionParameters& p) { p.Database = "estoque"; }, true},
      {"password case", [](TMyConnectionParameters& p) { p.Password = "vex5813"; }, false},
      {"charset case", [](TMyConnectionParameters& p) { p.Charset = "LATIN1"; }, false},
      {"port", [](TMyConnectionParameters& p) { p.Port = 3307; }, false},
      {"max size", [](TMyConnectionParameters& p) { p.MaxPoolSize = 5; }, false},
      {"lifetime", [](TMyConnectionParameters& p) { p.ConnectionLifetime = 1; }, false},
      {"direct", [](TMyConnectionParameters& p) { p.Direct = false; }, false},
      {"TLS text without TLS", [](TMyConnectionParameters& p) { p.SSLCA = "ca.pem"; }, true},
      {"setting outside the key", [](TMyConnectionParameters& p) { p.EnableBCD = true; }, true},
  };
  for (const Case& c : cases) {
    TMyConnectionParameters other;
    base.AssignTo(other);
    c.change(other);
    EXPECT_EQ(base.Equals(&other), c.equal) << c.what;
  }
  EXPECT_FALSE(base.Equals(nullptr));
  TMyConnectionParameters tls;
  base.AssignTo(tls);
  tls.Protocol = mpSSL;
  auto tls_other = tls.Clone();
  EXPECT_TRUE(tls.Equals(tls_other.get()));
  static_cast<TMyConnectionParameters&>(*tls_other).SSLCA = "other.pem";
  EXPECT_FALSE(tls.Equals(tls_other.get()));

  TMyConnectionParameters set;
  set.SetProp(prDatabase, "zeltest");
  set.SetProp(prPort, 3310);
  set.SetProp(prProtocol, 5);
  EXPECT_EQ(set.Database, "zeltest");
  EXPECT_EQ(set.Port, 3310);
  EXPECT_EQ(set.Protocol, mpSSL);
  try {
    set.SetProp(1032, true);
    FAIL() << "unknown code accepted";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "1032");
  }
}

TEST_F(PoolTest, ServerCaseSharesAPoolPasswordCaseDoesNot) {
  auto a = Pooled();
  a->SetServer("localhost");
  a->Open();
  auto b = Pooled();
  b->SetServer("LOCALHOST");
  b->Open();
  EXPECT_EQ(TMyConnectionPoolManager::Instance()->PoolCount(), 1);
  EXPECT_EQ(PoolOf(*a), PoolOf(*b));

  auto wrong = Pooled();
  std::string password = wrong->Password();
  for (char& ch : password) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  wrong->SetPassword(password);
  EXPECT_THROW(wrong->Open(), EMyError);
  EXPECT_EQ(TMyConnectionPoolManager::Instance()->PoolCount(), 2);
}

TEST_F(PoolTest, FailedConnectsGiveTheirSlotBack) {
  auto c = Pooled();
  c->SetPassword("not-the-password");
  c->PoolingOptions.MaxPoolSize = 1;
  TConnectionPoolManager::Timings().SlotWaitMs = 200;
  for (int i = 0; i < 3; ++i) {
    try {
      c->Open();
      FAIL() << "connect with a wrong password succeeded";
    } catch (const EMyError& e) {
      EXPECT_EQ(e.ErrorCode, 1045) << e.what();
    }
  }
  ASSERT_NE(PoolOf(*c), nullptr);
  EXPECT_EQ(PoolOf(*c)->TotalConnections(), 0);
}

TEST_F(PoolTest, FullPoolWaitsAndAReturnWakesTheWaiter) {
  TConnectionPoolManager::Timings().SlotWaitMs = 10000;
  auto first = Pooled();
  first->PoolingOptions.MaxPoolSize = 1;
  first->Open();
  const unsigned long thread = ThreadId(*first);
  TMyConnectionParameters parameters = ParametersOf(*first);
  const auto start = std::chrono::steady_clock::now();
  auto waiter = std::async(std::launch::async, [&] {
    auto session = TMyConnectionPoolManager::GetConnection(parameters);
    const auto waited = std::chrono::steady_clock::now() - start;
    const unsigned long id = session->API().mysql_thread_id(session->Handle());
    ReturnToPool(std::move(session));
    return std::make_pair(waited, id);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(waiter.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  first->Close();
  const auto [waited, id] = waiter.get();
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::milliseconds(9000));
  EXPECT_EQ(id, thread);
}

TEST_F(PoolTest, FullPoolRaisesWhenNoSlotFreesInTime) {
  TConnectionPoolManager::Timings().SlotWaitMs = 250;
  auto first = Pooled();
  first->PoolingOptions.MaxPoolSize = 1;
  first->Open();
  auto second = Pooled("MyConnection2");
  second->PoolingOptions.MaxPoolSize = 1;
  try {
    second->Open();
    FAIL() << "a second session came out of a pool of one";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Maximum connections reached in pool");
  }
  EXPECT_FALSE(second->Connected());
  first->Close();
  second->Open();
  EXPECT_TRUE(second->Connected());
}

TEST_F(PoolTest, IdleSessionRetiresAfterEightPassesAndTheEmptyPoolGoes) {
  auto c = Pooled();
  c->Open();
  const unsigned long thread = ThreadId(*c);
  c->Close();
  auto* manager = TMyConnectionPoolManager::Instance();
  for (int pass = 1; pass <= 8; ++pass) {
    manager->MaintenancePass();
    ASSERT_NE(PoolOf(*c), nullptr) << "pass " << pass;
    EXPECT_EQ(PoolOf(*c)->PooledCount(), 1) << "pass " << pass;
  }
  manager->MaintenancePass();
  EXPECT_TRUE(PoolOf(*c) == nullptr || PoolOf(*c)->PooledCount() == 0);
  manager->MaintenancePass();
  EXPECT_EQ(manager->PoolCount(), 0);
  EXPECT_EQ(observer_.Scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                             std::to_string(thread)),
            "0");
}

// The validation thread starts only once a pool has something to maintain (a program that keeps
// its pooled sessions to its end runs no thread for them), and then does its work: the idle session
// retires and the pool goes; a failed get's empty pool goes too.
TEST_F(PoolTest, TheValidationThreadStartsWhenAPoolFirstHasSomethingToMaintain) {
  TConnectionPoolManager::Timings().ValidatePeriodMs = 10;
  auto WaitForNoPool = [] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TMyConnectionPoolManager::Instance()->PoolCount() != 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return TMyConnectionPoolManager::Instance()->PoolCount() == 0;
  };
  {
    SCOPED_TRACE("a session given back");
    auto c = Pooled();
    c->Open();
    auto* manager = TMyConnectionPoolManager::Instance();
    EXPECT_FALSE(manager->ValidationStarted());
    EXPECT_EQ(test::Scalar(*c->Session(), "SELECT 1"), "1");
    EXPECT_FALSE(manager->ValidationStarted());
    c->Close();
    EXPECT_TRUE(manager->ValidationStarted());
    EXPECT_TRUE(WaitForNoPool());
  }
  TMyConnectionPoolManager::FreeInstance();
  {
    SCOPED_TRACE("a failed get");
    auto c = Pooled();
    c->SetPassword("not-the-password");
    EXPECT_THROW(c->Open(), EMyError);
    EXPECT_TRUE(TMyConnectionPoolManager::Instance()->ValidationStarted());
    EXPECT_TRUE(WaitForNoPool());
  }
}

TEST_F(PoolTest, SessionInUseKeepsItsPoolThroughMaintenance) {
  auto c = Pooled();
  c->Open();
  auto* manager = TMyConnectionPoolManager::Instance();
  for (int pass = 0; pass < 10; ++pass) manager->MaintenancePass();
  EXPECT_EQ(manager->PoolCount(), 1);
  EXPECT_EQ(test::Scalar(*c->Session(), "SELECT 1"), "1");
}

TEST_F(PoolTest, InvalidateMakesADeadIdleSessionBeReplaced) {
  auto c = Pooled();
  c->Open();
  const unsigned long thread = ThreadId(*c);
  c->Close();
  observer_.Kill(thread);  // the idle session's server side is gone
  PoolOf(*c)->Invalidate();
  c->Open();
  EXPECT_NE(ThreadId(*c), thread);
  EXPECT_EQ(test::Scalar(*c->Session(), "SELECT 1"), "1");
}

TEST_F(PoolTest, WithoutInvalidateTheIdleSessionIsTakenUnchecked) {
  auto c = Pooled();
  c->Open();
  const unsigned long thread = ThreadId(*c);
  c->Close();
  const long logins = observer_.Logins();
  c->Open();
  EXPECT_EQ(ThreadId(*c), thread);
  EXPECT_EQ(observer_.Logins(), logins);
}

TEST_F(PoolTest, LifetimeOverRetiresOnReturn) {
  auto c = Pooled();
  c->PoolingOptions.ConnectionLifetime = 200;
  c->Open();
  const unsigned long thread = ThreadId(*c);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  c->Close();
  EXPECT_EQ(PoolOf(*c)->PooledCount(), 0);
  EXPECT_EQ(PoolOf(*c)->TotalConnections(), 0);
  c->Open();
  EXPECT_NE(ThreadId(*c), thread);
}

TEST_F(PoolTest, AsyncClearDiscardsIdleAndHandedOutSessions) {
  auto a = Pooled();
  auto b = Pooled("MyConnection2");
  a->Open();
  b->Open();
  const unsigned long idle = ThreadId(*a), out = ThreadId(*b);
  a->Close();
  PoolOf(*a)->AsyncClear();
  b->Close();                               // discarded on return
  EXPECT_EQ(PoolOf(*a)->PooledCount(), 1);  // the idle one waits until it is taken
  a->Open();
  EXPECT_NE(ThreadId(*a), idle);
  EXPECT_NE(ThreadId(*a), out);
  EXPECT_EQ(PoolOf(*a)->PooledCount(), 0);
  EXPECT_EQ(PoolOf(*a)->TakenCount(), 1);
}

TEST_F(PoolTest, LostPooledSessionIsInvalidatedAndNotReused) {
  auto c = Pooled();
  test::FakeDataset ds(*c, "tbFilial");
  ds.Open("SELECT 1");
  ds.PendingRows = true;  // no silent reconnect: the connection closes
  const unsigned long thread = ThreadId(*c);
  observer_.Kill(thread);
  EXPECT_THROW(ds.Open("SELECT 2"), EMyError);
  EXPECT_FALSE(c->Connected());
  c->Open();
  EXPECT_NE(ThreadId(*c), thread);
  EXPECT_EQ(test::Scalar(*c->Session(), "SELECT 1"), "1");
  c->Close();
  EXPECT_EQ(PoolOf(*c)->TotalConnections(), 1);
}

TEST_F(PoolTest, SessionSwitchedToAnotherDatabaseIsNotPooledForTheFirst) {
  observer_.Exec("CREATE DATABASE IF NOT EXISTS zeltest_pool_other");
  auto c = Pooled();
  c->Open();
  const std::string home = c->Database();
  c->SetDatabase("zeltest_pool_other");  // the live session switches at once
  EXPECT_EQ(test::Scalar(*c->Session(), "SELECT DATABASE()"), "zeltest_pool_other");
  TLocalConnectionPool* home_pool = PoolOf(*Pooled());
  c->Close();
  ASSERT_NE(home_pool, nullptr);
  EXPECT_EQ(home_pool->PooledCount(), 0);
  auto d = Pooled();
  d->Open();
  EXPECT_EQ(test::Scalar(*d->Session(), "SELECT DATABASE()"), home);
  observer_.Exec("DROP DATABASE zeltest_pool_other");
}

// A session given back in the middle of a transaction, switched to another database by a
// statement and with changed session settings reaches the next connection clean: what that
// connection posts is committed (a third session sees it after the program let go of the pool).
TEST_F(PoolTest, ASessionComesBackCleanForTheNextConnection) {
  observer_.Exec("CREATE DATABASE IF NOT EXISTS zeltest_pool_other");
  for (bool direct : {true, false}) {  // the own protocol, then the client library
    SCOPED_TRACE(direct ? "direct" : "client library");
    const std::string table = test::UniqueTable("clean");
    observer_.Exec("CREATE TABLE " + table +
                   " (id INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20)) ENGINE=InnoDB");
    auto a = Pooled();
    a->Options().SetDirect(direct);
    a->Open();
    const std::string home = a->Database();
    const unsigned long thread = ThreadId(*a);
    a->ExecSQL("START TRANSACTION");
    a->ExecSQL("SET @zel_left = 7, SESSION sql_mode = 'ANSI_QUOTES', SESSION autocommit = 0");
    a->ExecSQL("USE zeltest_pool_other");
    a->Close();

    auto b = Pooled("MyConnection2");
    b->Options().SetDirect(direct);
    b->Open();
    ASSERT_EQ(ThreadId(*b), thread);  // the same session, reused
    EXPECT_EQ(test::Scalar(*b->Session(), "SELECT DATABASE()"), home);
    EXPECT_EQ(test::Scalar(*b->Session(), "SELECT COALESCE(@zel_left, 'none')"), "none");
    EXPECT_EQ(test::Scalar(*b->Session(), "SELECT @@autocommit"), "1");
    EXPECT_EQ(test::Scalar(*b->Session(), "SELECT @@SESSION.sql_mode = @@GLOBAL.sql_mode"), "1");
    EXPECT_EQ(test::Scalar(*b->Session(), "SELECT @@character_set_client"), "latin1");
    TMyQuery q("tbClean");
    q.SetConnection(b.get());
    q.SQL().SetText("select * from " + table);
    q.Open();
    q.Append();
    q.FieldByName("nome").SetAsString(Ansi("de B, São João"));
    q.Post();
    q.Close();
    b->Close();
    TMyConnectionPoolManager::FreeInstance();  // the pooled session is closed

    EXPECT_EQ(observer_.Scalar("SELECT COUNT(*) FROM " + table), "1");
    EXPECT_EQ(observer_.Scalar("SELECT HEX(nome) FROM " + table), "646520422C2053E36F204A6FE36F");
    observer_.Exec("DROP TABLE " + table);
  }
  observer_.Exec("DROP DATABASE zeltest_pool_other");
}

// A session that gives its transaction back open is rolled back on the way: its row never lands.
TEST_F(PoolTest, AnOpenTransactionIsRolledBackWhenTheSessionIsGivenBack) {
  const std::string table = test::UniqueTable("rolled");
  observer_.Exec("CREATE TABLE " + table + " (id INT) ENGINE=InnoDB");
  auto a = Pooled();
  a->Open();
  a->ExecSQL("START TRANSACTION");
  a->ExecSQL("INSERT INTO " + table + " VALUES (1)");
  EXPECT_TRUE(a->InTransaction());
  const unsigned long thread = ThreadId(*a);
  a->Close();
  EXPECT_EQ(PoolOf(*a)->PooledCount(), 1);
  EXPECT_EQ(observer_.Scalar("SELECT COUNT(*) FROM " + table), "0");
  // The pooled session's own transactions only: the server may still be rolling back a session
  // that an earlier case's program left when it ended.
  EXPECT_EQ(observer_.Scalar("SELECT COUNT(*) FROM information_schema.innodb_trx "
                             "WHERE trx_mysql_thread_id = " +
                             std::to_string(thread)),
            "0");
  observer_.Exec("DROP TABLE " + table);
}

// An idle session older than the idle limit is checked before it is handed out: one whose server
// side is gone is replaced without the caller seeing an error, and a live one is kept.
TEST_F(PoolTest, ASessionIdleForAWhileIsCheckedBeforeItIsHandedOut) {
  TConnectionPoolManager::Timings().IdleCheckMs = 100;
  auto c = Pooled();
  c->Open();
  const unsigned long first = ThreadId(*c);
  c->Close();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  c->Open();
  EXPECT_EQ(ThreadId(*c), first);  // alive: kept
  c->Close();
  observer_.Kill(first);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  c->Open();
  EXPECT_NE(ThreadId(*c), first);
  EXPECT_EQ(test::Scalar(*c->Session(), "SELECT 1"), "1");
}

TEST_F(PoolTest, KeptFailedSessionIsNotReconnectedToAnotherServer) {
  auto c = Pooled();
  test::FakeDataset ds(*c, "tbFilial");
  ds.Open("SELECT 1");
  ds.PendingRows = true;
  observer_.Kill(ThreadId(*c));
  EXPECT_THROW(ds.Open("SELECT 2"), EMyError);  // the connection closes, keeping the session
  TLocalConnectionPool* first_pool = PoolOf(*c);
  c->SetDatabase("information_schema");
  c->Open();
  EXPECT_EQ(test::Scalar(*c->Session(), "SELECT DATABASE()"), "information_schema");
  EXPECT_NE(PoolOf(*c), first_pool);
  EXPECT_EQ(first_pool->TotalConnections(), 0);
}

std::atomic<bool> g_open_started{false};

// A server that takes the connection and never greets stalls one pool's open; meanwhile another
// pool hands out sessions, and a maintenance pass runs, both before that open ends (the manager's
// list lock is not held while a pool connects). The stalled open ends when its listener closes.
TEST_F(PoolTest, ASlowOpenBlocksNeitherAnotherPoolNorMaintenance) {
  int port = 0;
  const int silent = test::ListenOnLoopback(8, port);
  ASSERT_GE(silent, 0);
  TMyConnectionParameters stalled = ParametersOf(*Pooled());
  stalled.Server = "127.0.0.1";
  stalled.Port = port;
  stalled.ConnectionTimeout = 10;
  g_open_started = false;
  TWaitHooks::StartWait = [] { g_open_started = true; };
  std::atomic<bool> stalled_done{false};
  auto stalled_get = std::async(std::launch::async, [&] {
    try {
      static_cast<void>(TMyConnectionPoolManager::GetConnection(stalled));
    } catch (const Exception&) {
    }
    stalled_done = true;
  });
  while (!g_open_started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  TWaitHooks::StartWait = nullptr;

  auto other = Pooled("MyLoja");
  other->Open();
  EXPECT_TRUE(other->Connected());
  TMyConnectionPoolManager::Instance()->MaintenancePass();
  EXPECT_EQ(TMyConnectionPoolManager::Instance()->PoolCount(), 2);  // the stalled one is kept
  EXPECT_FALSE(stalled_done) << "the other pool waited for the stalled open";

  ::close(silent);  // resets the waiting connection: the stalled open fails at once
  stalled_get.get();
  EXPECT_TRUE(stalled_done);
}

TEST_F(PoolTest, ReturningASessionWithoutAPoolIsAnAssertion) {
  auto session = std::make_unique<TPooledSession>();
  try {
    ReturnToPool(std::move(session));
    FAIL() << "a session without a pool was accepted";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Assertion failure");
  }
}

TEST_F(PoolTest, ValidationThreadBesideConnectingThreads) {
  TConnectionPoolManager::Timings().ValidatePeriodMs = 5;
  auto worker = [](int id) {
    auto c = Pooled("MyConnection" + std::to_string(id));
    c->PoolingOptions.MaxPoolSize = 2;
    for (int i = 0; i < 40; ++i) {
      c->Open();
      EXPECT_EQ(test::Scalar(*c->Session(), "SELECT 1"), "1");
      c->Close();
      if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  // The first get creates the manager (and its thread) with the short period.
  std::thread t1(worker, 1), t2(worker, 2), t3(worker, 3);
  t1.join();
  t2.join();
  t3.join();
  auto* manager = TMyConnectionPoolManager::Instance();
  ASSERT_NE(manager, nullptr);
  auto c = Pooled();
  c->PoolingOptions.MaxPoolSize = 2;
  TLocalConnectionPool* pool = PoolOf(*c);
  if (pool != nullptr) {
    // Every worker gave its sessions back. The maintenance pass (every 5 ms here) holds a slot
    // while it checks an idle session, so a slot taken now may be its own: a slot a worker leaked
    // stays taken, one the pass holds is given back within its check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pool->TakenCount() != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(pool->TakenCount(), 0);
    EXPECT_LE(pool->PooledCount(), 2);
  }
}

}  // namespace
}  // namespace zel
