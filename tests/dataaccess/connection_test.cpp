// TMyConnection against the test server: defaults, option rules, ExecSQL, and what happens when the
// server drops the session (silent reconnect, LocalFailover with its handler, non-fatal errors).
#include <gtest/gtest.h>

#include <optional>

#include "connection_support.h"

namespace zel {
namespace {

using test::FakeDataset;
using test::NewMyConnection;
using test::Observer;
using test::ThreadId;

// Constructing by name alone gives these values without opening anything: no server, no session
// and a zero connect count until Open.
TEST(MyConnectionDefaults, NewConnectionReadsTheDesignDefaults) {
  TMyConnection c("MyLoja");
  EXPECT_EQ(c.Port(), 3306);
  EXPECT_EQ(c.ConnectionTimeout(), 15);
  EXPECT_TRUE(c.LoginPrompt);
  EXPECT_TRUE(c.Options().Direct());
  EXPECT_FALSE(c.Options().Compress());
  EXPECT_EQ(c.Options().Protocol(), mpDefault);
  EXPECT_EQ(c.Options().NumericType(), ntFloat);
  EXPECT_FALSE(c.Options().LocalFailover());
  EXPECT_TRUE(c.Options().KeepDesignConnected());
  EXPECT_EQ(c.Options().DefaultSortType(), stCaseSensitive);
  EXPECT_FALSE(c.Pooling());
  EXPECT_EQ(c.PoolingOptions.MaxPoolSize, 100);
  EXPECT_EQ(c.PoolingOptions.MinPoolSize, 0);
  EXPECT_EQ(c.PoolingOptions.ConnectionLifetime, 0);
  EXPECT_FALSE(c.PoolingOptions.Validate);
  EXPECT_EQ(c.IsolationLevel(), ilReadCommitted);
  EXPECT_FALSE(c.Embedded());
  EXPECT_EQ(c.Server(), "");
  EXPECT_FALSE(c.Connected());
  EXPECT_EQ(c.Session(), nullptr);
  EXPECT_EQ(c.ConnectCount(), 0);
}

// A client registers before every statement; once it is in, the repeat takes no lock. The
// registry must still follow a client that leaves, moves between connections, or outlives its
// connection (a new one made at the same address starts without it).
TEST(MyConnectionClients, RegistrationFollowsLeavingMovingAndAConnectionThatGoes) {
  // A minimal client overrides only what the registry needs; ConnectChange does nothing here.
  struct Client : TComponent, TConnectionClient {
    Client() : TComponent("client") {}
    TComponent& ClientComponent() override { return *this; }
    bool IsDataset() const override { return true; }
    void ConnectChange(TCustomConnection&, bool) override {}
  } client;
  TMyConnection a("a"), b("b");
  a.RegisterClient(client);
  // Registering twice keeps one entry, so a repeat needs no matching unregister.
  a.RegisterClient(client);
  EXPECT_EQ(a.Clients().size(), 1u);
  a.UnregisterClient(client);
  EXPECT_FALSE(a.IsClientRegistered(client));
  a.RegisterClient(client);
  EXPECT_TRUE(a.IsClientRegistered(client));

  // Registering in b while still in a keeps the client in both. Unregistering from a must not
  // remove it from b.
  b.RegisterClient(client);  // in both now; a remembered last
  a.UnregisterClient(client);
  EXPECT_FALSE(a.IsClientRegistered(client));
  EXPECT_TRUE(b.IsClientRegistered(client));
  b.RegisterClient(client);
  EXPECT_EQ(b.Clients().size(), 1u);
  a.RegisterClient(client);
  b.UnregisterClient(client);
  EXPECT_TRUE(a.IsClientRegistered(client));
  EXPECT_FALSE(b.IsClientRegistered(client));
  a.UnregisterClient(client);

  // optional lets one connection be destroyed and a new one built in the same storage. The ASSERT
  // makes sure the address really repeats, so the checks below prove the registry forgot the
  // destroyed connection.
  std::optional<TMyConnection> gone(std::in_place, "gone");
  gone->RegisterClient(client);
  const TMyConnection* const address = &*gone;
  gone.reset();
  gone.emplace("new");
  ASSERT_EQ(&*gone, address);
  gone->RegisterClient(client);
  EXPECT_TRUE(gone->IsClientRegistered(client));
  gone->UnregisterClient(client);
}

// NumericType is stored as the EnableBCD and EnableFMTBCD flags and read back from them. ntFloat
// clears both flags.
TEST(MyConnectionOptions, NumericTypeIsKeptAsTwoFlags) {
  TMyConnectionOptions o;
  o.SetNumericType(ntFmtBCD);
  EXPECT_TRUE(o.EnableFMTBCD());
  EXPECT_FALSE(o.EnableBCD());
  EXPECT_EQ(o.NumericType(), ntFmtBCD);
  o.SetNumericType(ntBCD);
  EXPECT_EQ(o.NumericType(), ntBCD);
  o.SetNumericType(ntFloat);
  EXPECT_FALSE(o.EnableBCD() || o.EnableFMTBCD());
}

TEST(MyConnectionOpen, OpenCloseAndEventsInOrder) {
  std::string trace;  // outlives the connection, whose destructor still raises its events
  auto c = NewMyConnection();
  // In the trace, B is before connect, A after connect, b before disconnect and a after
  // disconnect.
  c->BeforeConnect = [&](TComponent&) { trace += "B"; };
  c->AfterConnect = [&](TComponent&) { trace += "A"; };
  c->BeforeDisconnect = [&](TComponent&) { trace += "b"; };
  c->AfterDisconnect = [&](TComponent&) { trace += "a"; };
  FakeDataset ds(*c, "tbFilial");
  c->Open();
  EXPECT_TRUE(c->Connected());
  // ConnectCount counts open uses: Open makes it 1 and Close brings it back to 0.
  EXPECT_EQ(c->ConnectCount(), 1);
  EXPECT_EQ(ds.Connects, 1);
  EXPECT_EQ(ds.Session, c->Session());
  EXPECT_FALSE(c->ServerVersion().empty());
  // An Open on an open connection raises no events, which is why the trace ends as BAba.
  c->Open();  // already open: nothing happens
  c->Close();
  EXPECT_FALSE(c->Connected());
  EXPECT_EQ(c->ConnectCount(), 0);
  EXPECT_EQ(ds.Disconnects, 1);
  EXPECT_EQ(trace, "BAba");
  // The session is kept and reused by the next open.
  TMySQLConnection* kept = c->Session();
  ASSERT_NE(kept, nullptr);
  c->Open();
  EXPECT_EQ(c->Session(), kept);
}

// A wrong password gives error 1045. After the failed Open, or the failed InternalConnect below,
// the connect count stays 0, so a failed connect leaves no increment behind.
TEST(MyConnectionOpen, FailedConnectRaisesAndLeavesTheCounter) {
  auto c = NewMyConnection();
  c->SetPassword("wrong-password");
  try {
    c->Open();
    FAIL() << "connect with a wrong password succeeded";
  } catch (const EMyError& e) {
    EXPECT_EQ(e.ErrorCode, 1045) << e.what();
  }
  EXPECT_FALSE(c->Connected());
  EXPECT_EQ(c->ConnectCount(), 0);
  EXPECT_THROW(c->InternalConnect(), EMyError);
  EXPECT_EQ(c->ConnectCount(), 0);
}

// Options that shape the session are refused while the connection is open, with an EDbError naming
// the connection as FailedComponent. LocalFailover can still change, and the connection stays
// open.
TEST(MyConnectionOptions, ChangesWhileOpenAreRefusedOrDisconnect) {
  auto c = NewMyConnection("MyGerenciamento");
  c->Open();
  try {
    c->Options().SetCompress(true);
    FAIL() << "Compress changed on an open connection";
  } catch (const EDbError& e) {
    EXPECT_EQ(std::string(e.what()),
              "MyGerenciamento: Cannot perform this operation on an open connection");
    EXPECT_EQ(e.FailedComponent, c.get());
  }
  EXPECT_FALSE(c->Options().Compress());
  EXPECT_THROW(c->Options().SetUseUnicode(true), EDbError);
  EXPECT_THROW(c->Options().SetCharset("utf8"), EDbError);
  EXPECT_THROW(c->Options().SetDirect(false), EDbError);
  EXPECT_THROW(c->Options().SetOptimizedBigInt(true), EDbError);
  EXPECT_TRUE(c->Connected());
  c->Options().SetLocalFailover(true);  // allowed while open
  EXPECT_TRUE(c->Connected());

  // Same server: stays open; another one: closes with its datasets.
  FakeDataset ds(*c, "tbUso");
  // Setting the same server text, also through a fresh string copy, keeps the connection open. A
  // different username closes it and tells the dataset once.
  c->SetServer(c->Server());
  EXPECT_TRUE(c->Connected());
  c->SetServer(std::string(c->Server()));
  EXPECT_TRUE(c->Connected());
  c->SetUsername(c->Username() + "x");
  EXPECT_FALSE(c->Connected());
  EXPECT_EQ(ds.Disconnects, 1);

  // Designing: the option change closes the connection instead.
  auto d = NewMyConnection("MyQuorvan");
  d->Open();
  // With Designing set, the same option change is accepted and closes the connection instead of
  // raising.
  d->Designing = true;
  d->Options().SetCompress(true);
  EXPECT_FALSE(d->Connected());
  EXPECT_TRUE(d->Options().Compress());
  d->Open();  // the kept session was told: it now talks compressed
  EXPECT_TRUE(d->Connected());
  EXPECT_EQ(test::Scalar(*d->Session(), "SELECT 7"), "7");

  auto e = NewMyConnection();
  e->Open();
  // Turning on disconnected mode closes an open connection right away.
  e->Options().SetDisconnectedMode(true);
  EXPECT_FALSE(e->Connected());
}

// Between BeginLoading and Loaded, SetConnected(true) is only remembered, and Loaded applies it.
// With KeepDesignConnected off, the remembered value does not open the connection.
TEST(MyConnectionLoading, StreamedConnectedAppliesAfterLoading) {
  auto c = NewMyConnection();
  c->BeginLoading();
  c->SetConnected(true);
  EXPECT_FALSE(c->Connected());
  c->Loaded();
  EXPECT_TRUE(c->Connected());

  auto d = NewMyConnection();
  d->Options().SetKeepDesignConnected(false);
  d->BeginLoading();
  d->SetConnected(true);
  d->Loaded();
  EXPECT_FALSE(d->Connected());
}

// Each test gets its own table, created and dropped through the observer's separate session, so
// the connection under test starts closed.
class ExecSqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = test::UniqueTable("exec");
    observer_.Exec("CREATE TABLE " + table_ + " (id INT PRIMARY KEY, txt VARCHAR(40), n INT)");
  }
  void TearDown() override { observer_.Exec("DROP TABLE IF EXISTS " + table_); }
  std::string table_;
  Observer observer_;
};

TEST_F(ExecSqlTest, WithoutValuesTheTextReachesTheServerUnchanged) {
  auto c = NewMyConnection();
  // The text holds a colon name and a question mark inside a literal, plus a second statement.
  // With no values, all of it reaches the server as sent, and the null result shows no value came
  // back.
  const TVariant result =
      c->ExecSQL("INSERT INTO " + table_ + " VALUES (1, ':x and ?', NULL); SELECT 1");
  EXPECT_TRUE(result.IsNull());
  // ExecSQL connects on its own: afterwards the connection stays connected, but ConnectCount is
  // back at 0.
  EXPECT_EQ(c->ConnectCount(), 0);  // internal connect and disconnect balance
  EXPECT_TRUE(c->Connected());
  EXPECT_EQ(observer_.Scalar("SELECT txt FROM " + table_ + " WHERE id = 1"), ":x and ?");
  // The session is usable right after (the SELECT's result was read and freed).
  c->ExecSQL("INSERT INTO " + table_ + " VALUES (2, 'b', 3)");
  EXPECT_EQ(observer_.Scalar("SELECT COUNT(*) FROM " + table_), "2");
}

TEST_F(ExecSqlTest, WithValuesParametersAreBoundInOrderAndTheRestNull) {
  auto c = NewMyConnection();
  // Values bind by position: id gets 5 and txt gets "it's", whose quote must survive. n gets no
  // value and so becomes NULL.
  c->ExecSQL("INSERT INTO " + table_ + " VALUES (:id, :txt, :n)", {TVariant(5), TVariant("it's")});
  EXPECT_EQ(observer_.Scalar("SELECT CONCAT(txt, '|', IFNULL(n, 'null')) FROM " + table_ +
                             " WHERE id = 5"),
            "it's|null");
}

// A zero ConnectionTimeout is treated as one year for statements, not as no time at all.
TEST_F(ExecSqlTest, ZeroTimeoutRunsWithOneYear) {
  auto c = NewMyConnection();
  c->SetConnectionTimeout(0);
  c->Open();
  c->ExecSQL("DO SLEEP(1.2)");  // a zero timeout would cut this off at once
  EXPECT_TRUE(c->Connected());
}

// A duplicate key gives error 1062, a key violation that is not fatal. The thread id and the
// AfterConnect count stay the same, proving no reconnect happened.
TEST_F(ExecSqlTest, DuplicateKeyIsNotFatal) {
  auto c = NewMyConnection();
  int after_connect = 0;
  c->AfterConnect = [&](TComponent&) { ++after_connect; };
  c->ExecSQL("INSERT INTO " + table_ + " VALUES (1, 'a', 1)");
  const unsigned long thread = ThreadId(*c);
  try {
    c->ExecSQL("INSERT INTO " + table_ + " VALUES (1, 'b', 2)");
    FAIL() << "duplicate key accepted";
  } catch (const EMyError& e) {
    EXPECT_EQ(e.ErrorCode, 1062);
    EXPECT_TRUE(e.IsKeyViolation());
    EXPECT_FALSE(e.IsFatalError());
  }
  EXPECT_TRUE(c->Connected());
  EXPECT_EQ(ThreadId(*c), thread);
  EXPECT_EQ(after_connect, 1);
}

// OnError runs once, with the connection as sender. Setting fail to false turns the raise into a
// silent EAbort, and the connection stays open.
TEST(MyConnectionErrors, OnErrorSeesTheErrorAndMayMakeItSilent) {
  auto c = NewMyConnection("MyLoja");
  int seen = 0;
  c->OnError = [&](TComponent& sender, EDbError& e, bool& fail) {
    ++seen;
    EXPECT_EQ(&sender, c.get());
    EXPECT_EQ(e.ErrorCode, 1064);
    fail = false;
  };
  EXPECT_THROW(c->ExecSQL("SELEC 1"), EAbort);
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(c->Connected());
}

// ---- lost connections ----

class LostConnectionTest : public ::testing::Test {
 protected:
  // The observer kills the connection's server thread. The ASSERT stops a connection with no
  // session from being killed with thread id 0.
  void KillSession(TCustomDbConnection& c) {
    const unsigned long thread = ThreadId(c);
    ASSERT_NE(thread, 0u);
    observer_.Kill(thread);
  }
  Observer observer_;
};

// With no pending rows and no transaction, the lost session is reconnected without calling
// OnConnectionLost. The statement still fails as fatal, but AfterConnect runs again, the thread
// changes, the dataset sees no disconnect, and the next ExecSQL works.
TEST_F(LostConnectionTest, FullyFetchedDatasetsGetOneSilentReconnect) {
  auto c = NewMyConnection();
  int after_connect = 0;
  c->AfterConnect = [&](TComponent&) { ++after_connect; };
  int lost_calls = 0;
  c->OnConnectionLost = [&](TComponent&, TComponent*, TConnLostCause, TRetryMode&) {
    ++lost_calls;
  };
  FakeDataset ds(*c, "tbProduto");
  ds.Open("SELECT 1");
  const unsigned long first = ThreadId(*c);
  KillSession(*c);
  try {
    c->ExecSQL("SELECT 2");
    FAIL() << "statement on a killed session succeeded";
  } catch (const EMyError& e) {
    EXPECT_TRUE(e.IsFatalError()) << e.ErrorCode << " " << e.what();
  }
  EXPECT_EQ(after_connect, 2);
  EXPECT_EQ(lost_calls, 0);
  EXPECT_TRUE(c->Connected());
  EXPECT_NE(ThreadId(*c), first);
  EXPECT_EQ(ds.Disconnects, 0);
  c->ExecSQL("SELECT 3");
}

// A dataset with rows still pending blocks the reconnect. The connection closes, the dataset is
// told and goes inactive, and a later Open connects the kept session again.
TEST_F(LostConnectionTest, PendingRowsForbidTheReconnectAndTheConnectionCloses) {
  auto c = NewMyConnection();
  FakeDataset ds(*c, "tbAbre");
  ds.Open("SELECT 1");
  ds.PendingRows = true;
  KillSession(*c);
  try {
    c->ExecSQL("SELECT 2");
    FAIL() << "statement on a killed session succeeded";
  } catch (const EMyError& e) {
    EXPECT_TRUE(e.IsFatalError()) << e.what();
  }
  EXPECT_FALSE(c->Connected());
  EXPECT_EQ(ds.Disconnects, 1);
  EXPECT_FALSE(ds.Active);
  c->Open();  // the kept session connects again
  EXPECT_TRUE(c->Connected());
}

// BEGIN through ExecSQL marks the connection as in a transaction. After the kill, no reconnect
// happens: AfterConnect stays at 1, and the reopened connection starts outside any transaction.
TEST_F(LostConnectionTest, ActiveTransactionForbidsTheReconnect) {
  auto c = NewMyConnection();
  int after_connect = 0;
  c->AfterConnect = [&](TComponent&) { ++after_connect; };
  c->Open();
  EXPECT_FALSE(c->InTransaction());
  c->ExecSQL("BEGIN");
  EXPECT_TRUE(c->InTransaction());
  KillSession(*c);
  EXPECT_THROW(c->ExecSQL("SELECT 1"), EMyError);
  EXPECT_EQ(after_connect, 1);
  EXPECT_FALSE(c->Connected());
  c->Open();
  EXPECT_FALSE(c->InTransaction());
}

// With LocalFailover on, the handler gets the dataset, cause clOpen and the offered mode
// rmReconnectExecute. Keeping that mode reconnects, and the dataset's Open catches EFailOver and
// runs its statement once more on a new thread.
TEST_F(LostConnectionTest, LocalFailoverReconnectExecuteRunsTheOpenAgain) {
  auto c = NewMyConnection();
  c->Options().SetLocalFailover(true);
  FakeDataset ds(*c, "tbTurno");
  std::vector<TConnLostCause> causes;
  c->OnConnectionLost = [&](TComponent& sender, TComponent* component, TConnLostCause cause,
                            TRetryMode& mode) {
    EXPECT_EQ(&sender, c.get());
    EXPECT_EQ(component, &ds);
    causes.push_back(cause);
    EXPECT_EQ(mode, rmReconnectExecute);
    mode = rmReconnectExecute;
  };
  ds.Open("SELECT 1");
  const unsigned long first = ThreadId(*c);
  KillSession(*c);
  ds.Open("SELECT 2");
  EXPECT_TRUE(ds.Active);
  EXPECT_EQ(ds.Reexecutions, 1);
  EXPECT_EQ(causes, std::vector<TConnLostCause>{clOpen});
  EXPECT_TRUE(c->Connected());
  EXPECT_NE(ThreadId(*c), first);
}

// Choosing rmRaise makes the open fail with a fatal error attributed to the dataset. The
// connection closes, the dataset is told once, and nothing is run again.
TEST_F(LostConnectionTest, LocalFailoverRaiseDisconnects) {
  auto c = NewMyConnection();
  c->Options().SetLocalFailover(true);
  FakeDataset ds(*c, "tbTurno");
  int calls = 0;
  c->OnConnectionLost = [&](TComponent&, TComponent*, TConnLostCause, TRetryMode& mode) {
    ++calls;
    mode = rmRaise;
  };
  ds.Open("SELECT 1");
  KillSession(*c);
  try {
    ds.Open("SELECT 2");
    FAIL() << "open on a killed session succeeded";
  } catch (const EMyError& e) {
    EXPECT_TRUE(e.IsFatalError());
    EXPECT_EQ(e.FailedComponent, &ds);
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ds.Reexecutions, 0);
  EXPECT_FALSE(c->Connected());
  EXPECT_EQ(ds.Disconnects, 1);
}

// For an execute, the handler is offered rmRaise. Choosing rmReconnect reconnects the connection,
// but the statement is not run again, so ExecSQL still throws.
TEST_F(LostConnectionTest, LocalFailoverOnAnExecuteAsksWithRaiseAndReconnectsWhenTold) {
  auto c = NewMyConnection();
  c->Options().SetLocalFailover(true);
  c->Open();
  TRetryMode offered = rmReconnectExecute;
  c->OnConnectionLost = [&](TComponent&, TComponent*, TConnLostCause, TRetryMode& mode) {
    offered = mode;
    mode = rmReconnect;
  };
  KillSession(*c);
  EXPECT_THROW(c->ExecSQL("SELECT 1", {TVariant(1)}), EMyError);
  EXPECT_EQ(offered, rmRaise);  // an execute is not run again by default
  EXPECT_TRUE(c->Connected());
}

}  // namespace
}  // namespace zel
