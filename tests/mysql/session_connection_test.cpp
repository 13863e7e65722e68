// TMySQLConnection against the test server, through the direct facade and the client library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datacore/db_params.h"
#include "datacore/sql_literals.h"
#include "datacore/sql_param_scan.h"
#include "mysql/facade/api_client.h"
#include "session_support.h"

namespace zel {
namespace {

using test::Facade;

// Runs each test once per facade. Connected returns a connection that has already connected, so
// any Connect error fails the test at once.
class SessionTest : public ::testing::TestWithParam<Facade> {
 protected:
  std::unique_ptr<TMySQLConnection> Connected() {
    auto c = test::NewConnection(GetParam());
    c->Connect();
    return c;
  }
};

// The settings are read before connecting, so these values are the defaults: a timeout of 15,
// compression and Unicode off, and an empty charset.
TEST_P(SessionTest, ConnectsAndReportsVersionsAndSettings) {
  auto c = test::NewConnection(GetParam());
  TVariant v;
  ASSERT_TRUE(c->GetProp(prConnectionTimeout, v));
  EXPECT_EQ(v.AsInt64(), 15);
  ASSERT_TRUE(c->GetProp(prCompress, v));
  EXPECT_FALSE(v.AsBoolean());
  ASSERT_TRUE(c->GetProp(prUseUnicode, v));
  EXPECT_FALSE(v.AsBoolean());
  ASSERT_TRUE(c->GetProp(prUsername, v));
  EXPECT_EQ(v.AsString(), test::MySqlServer().User);
  ASSERT_TRUE(c->GetProp(prCharset, v));  // every setting reads back
  EXPECT_EQ(v.AsString(), "");
  EXPECT_EQ(c->IsDirect(), GetParam() == Facade::Direct);

  c->Connect();
  ASSERT_TRUE(c->Connected());
  EXPECT_TRUE(c->Valid());
  EXPECT_GT(c->ServerMajor(), 4);
  // Checks that the short version is a prefix of the full version text: rfind at position 0
  // returns 0 only on a match at the start.
  EXPECT_EQ(c->ServerVersionFull().rfind(c->ServerVersion(), 0), 0u)
      << c->ServerVersion() << " vs " << c->ServerVersionFull();
  EXPECT_EQ(c->ClientVersion(),
            GetParam() == Facade::Direct ? "4.1.3 Direct" : MySqlClientAPI().ClientVersion);
  EXPECT_EQ(test::QueryValue(*c, "select database()"), test::MySqlServer().Database);
  c->Disconnect();
  EXPECT_FALSE(c->Connected());
  // After Disconnect, CheckIsValid returns false and does not raise.
  EXPECT_FALSE(c->CheckIsValid());
}

// Both modes name the server alike (the technician compares them side by side).
TEST(SessionVersions, BothModesReportTheSameServerVersionText) {
  auto direct = test::NewConnection(Facade::Direct);
  auto library = test::NewConnection(Facade::ClientLibrary);
  direct->Connect();
  library->Connect();
  EXPECT_EQ(direct->ServerVersionFull(), library->ServerVersionFull());
  EXPECT_EQ(direct->ServerMajor(), library->ServerMajor());
}

TEST_P(SessionTest, CheckIsValidIsFalseWithoutRaisingWhenTheServerHasGoneAway) {
  auto c = Connected();
  EXPECT_TRUE(c->CheckIsValid());
  auto killer = Connected();
  // A second session kills the first one by its server thread id, which makes the server go away
  // only for `c`.
  killer->ExecuteInternal("KILL " + std::to_string(c->API().mysql_thread_id(c->Handle())));
  bool valid = true;
  EXPECT_NO_THROW(valid = c->CheckIsValid());
  EXPECT_FALSE(valid);
  // The failed check also changes what Valid reports afterwards.
  EXPECT_FALSE(c->Valid());
}

TEST_P(SessionTest, SwitchingTheFacadeClosesTheOpenSessionFirst) {
  auto c = Connected();
  // Sets the opposite facade, so each parameter tests a switch in one direction.
  c->SetProp(prDirect, GetParam() != Facade::Direct);
  EXPECT_FALSE(c->Connected());
  EXPECT_EQ(c->IsDirect(), GetParam() != Facade::Direct);
  c->Connect();
  EXPECT_EQ(test::QueryValue(*c, "select 7"), "7");
}

TEST_P(SessionTest, LastInsertIdIsProperty49) {
  auto c = Connected();
  const std::string table = test::UniqueTable("autoinc");
  c->ExecuteInternal("create table " + table + " (id int auto_increment primary key, v int)");
  c->ExecuteInternal("insert into " + table + " (v) values (1), (2)");
  // Without this single-row insert, the id would come from the two-row insert, which reports the
  // first id of its batch; with it, the latest insert's id is 3.
  c->ExecuteInternal("insert into " + table + " (v) values (3)");
  TVariant id;
  ASSERT_TRUE(c->GetProp(prLastInsertId, id));
  EXPECT_EQ(id.AsInt64(), 3);
  c->ExecuteInternal("drop table " + table);
}

TEST_P(SessionTest, StatementErrorsCarryCodeTextAndLineNumber) {
  auto c = Connected();
  try {
    // The two newlines put the faulty "where where" on the third line, which the server reports
    // and EMyError parses into LineNumber.
    c->ExecuteInternal("select 1\nfrom dual\nwhere where", "qrySample");
    FAIL() << "no error";
  } catch (const EMyError& e) {
    EXPECT_EQ(e.ErrorCode, 1064);
    EXPECT_EQ(e.LineNumber, 3);
    EXPECT_EQ(e.Component, "qrySample");
    EXPECT_EQ(std::string(e.what()).rfind("qrySample: ", 0), 0u);
    EXPECT_NE(e.RawMessage.find("You have an error in your SQL syntax"), std::string::npos);
    // A syntax error is not fatal, so the same session runs the next query.
    EXPECT_FALSE(e.IsFatalError());
  }
  // The session stays usable after an error.
  EXPECT_EQ(test::QueryValue(*c, "select 41 + 1"), "42");
}

TEST_P(SessionTest, DuplicateKeyIsAKeyViolation) {
  auto c = Connected();
  const std::string table = test::UniqueTable("dupkey");
  c->ExecuteInternal("create table " + table + " (id int primary key)");
  c->ExecuteInternal("insert into " + table + " values (1)");
  try {
    c->ExecuteInternal("insert into " + table + " values (1)");
    FAIL() << "no error";
  } catch (const EMyError& e) {
    EXPECT_TRUE(e.IsKeyViolation());
    // Only 1064 messages get a line number, as the MyError test shows, so a duplicate key reports
    // 0.
    EXPECT_EQ(e.LineNumber, 0);
  }
  c->ExecuteInternal("drop table " + table);
}

TEST_P(SessionTest, ConnectFailureIsFatalAndLeavesTheConnectionClosed) {
  auto c = test::NewConnection(GetParam());
  c->SetProp(prPort, 1);  // nothing listens there
  // Bounds the wait in case the connect attempt stalls instead of being refused.
  c->SetProp(prConnectionTimeout, 2);
  try {
    c->Connect();
    FAIL() << "connected to port 1";
  } catch (const EMyError& e) {
    if (GetParam() == Facade::Direct) {
      EXPECT_EQ(e.ErrorCode, 2003);
      EXPECT_TRUE(e.IsFatalError());
    } else {  // the library's own code: Connector/C says 2002 for a refused TCP connection
      EXPECT_TRUE(e.ErrorCode == 2002 || e.ErrorCode == 2003) << e.ErrorCode;
    }
  }
  EXPECT_FALSE(c->Connected());
  // A failed connect leaves no handle behind, so a retry starts from nothing.
  EXPECT_EQ(c->Handle(), nullptr);
}

TEST_P(SessionTest, SetDatabaseSelectsAtOnceWhenConnected) {
  auto c = Connected();
  // On a connected session, setting the property selects the database at once, without a
  // reconnect.
  c->SetProp(prDatabase, "information_schema");
  EXPECT_EQ(test::QueryValue(*c, "select database()"), "information_schema");
  EXPECT_THROW(c->SetDatabase("zel_no_such_database"), EMyError);
}

TEST_P(SessionTest, CharacterSetStatements) {
  auto unicode = test::NewConnection(GetParam());
  unicode->SetProp(prUseUnicode, true);
  unicode->Connect();
  // Compares only the first four characters so that any name the server gives for its utf8 set
  // passes.
  EXPECT_EQ(test::QueryValue(*unicode, "select @@character_set_client").substr(0, 4), "utf8");
  EXPECT_TRUE(unicode->LiteralOptions().UseUnicode);

  auto latin = test::NewConnection(GetParam());
  latin->SetProp(prCharset, "latin1");
  latin->Connect();
  EXPECT_EQ(test::QueryValue(*latin, "select @@character_set_client"), "latin1");
  // Switching Unicode on while connected reapplies the character set.
  latin->SetProp(prUseUnicode, true);
  EXPECT_EQ(test::QueryValue(*latin, "select @@character_set_client").substr(0, 4), "utf8");

  auto bad = test::NewConnection(GetParam());
  bad->SetProp(prCharset, "no_such_charset");
  // An unknown charset is reported during Connect, and the connection stays closed.
  EXPECT_THROW(bad->Connect(), EMyError);
  EXPECT_FALSE(bad->Connected());
}

TEST_P(SessionTest, TransactionsRunTheirStatements) {
  auto c = Connected();
  const std::string table = test::UniqueTable("tx");
  c->ExecuteInternal("create table " + table + " (v int) engine=InnoDB");
  TMySQLTransaction& tx = c->InternalTransaction();
  tx.IsolationLevel = ilSerializable;
  tx.StartTransaction();
  EXPECT_EQ(test::QueryValue(*c, "select @@in_transaction"), "1");
  c->ExecuteInternal("insert into " + table + " values (1)");
  tx.Savepoint("sp1");
  c->ExecuteInternal("insert into " + table + " values (2)");
  // Rolling back to sp1 removes row 2 but keeps row 1, so the commit leaves "1".
  tx.RollbackToSavepoint("sp1");
  tx.ReleaseSavepoint("sp1");
  tx.Commit();
  EXPECT_EQ(test::QueryValue(*c, "select group_concat(v) from " + table), "1");
  tx.IsolationLevel = ilReadUnCommitted;
  tx.StartTransaction();
  c->ExecuteInternal("insert into " + table + " values (3)");
  // The rolled-back row 3 is gone, so the count stays at the single committed row.
  tx.Rollback();
  EXPECT_EQ(test::QueryValue(*c, "select count(*) from " + table), "1");
  c->ExecuteInternal("drop table " + table);
}

TEST_P(SessionTest, ErrorLoopDecidesBetweenRaiseAndSilentAbort) {
  auto c = Connected();
  int loops = 0, hooks = 0;
  c->ErrorLoop = [&](TMySQLConnection&, EMyError& e, bool& fail) {
    ++loops;
    // Clearing `fail` for a missing table (1146) turns the error into a silent EAbort. The
    // unhandled syntax error still raises EMyError.
    if (e.ErrorCode == 1146) fail = false;  // handled: missing table
  };
  c->ErrorHook = [&](EMyError&, bool&) { ++hooks; };
  EXPECT_THROW(c->ExecuteInternal("select * from zel_no_such_table"), EAbort);
  EXPECT_THROW(c->ExecuteInternal("selec 1"), EMyError);
  EXPECT_EQ(loops, 2);
  EXPECT_EQ(hooks, 0);
  // With IsAdditional set, the error reaches ErrorHook and skips ErrorLoop: loops stays at 2 and
  // hooks becomes 1.
  c->IsAdditional = true;
  EXPECT_THROW(c->ExecuteInternal("selec 1"), EMyError);
  EXPECT_EQ(loops, 2);
  EXPECT_EQ(hooks, 1);
}

// Values that could end a literal early or be mangled on the way round-trip unchanged, in both of
// the server's string modes, through parameter rendering, a real INSERT and a SELECT.
TEST_P(SessionTest, NastyValuesRoundTripInBothStringModes) {
  auto c = Connected();
  const std::string table = test::UniqueTable("nasty");
  c->ExecuteInternal("create table " + table +
                     " (id int primary key, s varchar(200) character set latin1, b blob)");
  // "sub\x1A" and "char" are written as separate literals because "\x1Achar" would read "1Ac" as
  // one hex escape. The NUL value gives its length, 10, so the embedded zero is kept.
  const std::vector<std::string> values = {
      "O'Brien",
      "back\\slash\\",
      "\\'",
      "''\\\\''",
      std::string("nul\0inside", 10),
      "sub\x1A"
      "char",
      "quote\"double",
      "crlf\r\nend",
      "acentua\xE7\xE3o \xC7\xC9 \xFF\x80",
      "\\",
      "'",
      "-- ; drop table x; #",
  };
  for (const bool no_backslash : {false, true}) {
    c->ExecuteInternal(no_backslash ? "set session sql_mode = 'NO_BACKSLASH_ESCAPES'"
                                    : "set session sql_mode = ''");
    // The SET statement itself must update the connection's literal options, since the rendering
    // below depends on them.
    ASSERT_EQ(c->LiteralOptions().NoBackslashEscapes, no_backslash);
    // Ids restart at 0 in each mode, so the earlier rows are cleared first to avoid duplicate
    // keys.
    c->ExecuteInternal("delete from " + table);
    const TScannedSql insert =
        ScanParameters("insert into " + table + " (id, s, b) values (:id, :s, :b)");
    for (size_t i = 0; i < values.size(); ++i) {
      TDbParams params;
      params.Rebuild(insert.Names);
      params.ParamByName("id").SetAsInteger(static_cast<int>(i));
      params.ParamByName("s").SetAsString(values[i]);
      params.ParamByName("b").SetAsBlob(values[i]);
      // Each value is rendered as a literal under the current mode and inserted into the latin1
      // column and the blob, so bytes above 127 are tested too.
      c->ExecuteInternal(AssembleStatement(insert, BindParams(params), c->LiteralOptions()));
    }
    for (size_t i = 0; i < values.size(); ++i) {
      const std::string where = " from " + table + " where id = " + std::to_string(i);
      EXPECT_EQ(test::QueryValue(*c, "select s" + where), values[i])
          << test::Quoted(values[i]) << " no_backslash=" << no_backslash;
      EXPECT_EQ(test::QueryValue(*c, "select b" + where), values[i])
          << test::Quoted(values[i]) << " no_backslash=" << no_backslash;
      // The value also finds itself when it is used as a parameter in a WHERE clause.
      const TScannedSql find = ScanParameters("select count(*) from " + table + " where b = :b");
      TDbParams params;
      params.Rebuild(find.Names);
      params.ParamByName("b").SetAsBlob(values[i]);
      EXPECT_EQ(
          test::QueryValue(*c, AssembleStatement(find, BindParams(params), c->LiteralOptions())),
          "1")
          << test::Quoted(values[i]);
    }
  }
  c->ExecuteInternal("drop table " + table);
}

// The names come from FacadeName, so test names end in Direct or ClientLibrary.
INSTANTIATE_TEST_SUITE_P(Facades, SessionTest,
                         ::testing::Values(Facade::Direct, Facade::ClientLibrary),
                         [](const auto& param_info) { return test::FacadeName(param_info.param); });

TEST(SessionTransaction, RefusesWhatItCannotRun) {
  TMySQLTransaction none;
  try {
    none.Commit();
    FAIL();
  } catch (const EDbError& e) {
    EXPECT_EQ(std::string(e.what()), "There are no connections in the transaction");
  }
  TMySQLConnection a, b;
  TMySQLTransaction two;
  two.Connections = {&a, &b};
  // A transaction over two connections is refused.
  EXPECT_THROW(two.Commit(), EDbError);
  try {
    a.InternalTransaction().Commit();
    FAIL();
  } catch (const EDbError& e) {
    EXPECT_EQ(std::string(e.what()), "One of the connections in the transaction is not active");
  }
  // The read-only flag is refused at StartTransaction, before any statement is sent.
  a.InternalTransaction().ReadOnly = true;
  try {
    a.InternalTransaction().StartTransaction();
    FAIL();
  } catch (const EDbError& e) {
    EXPECT_EQ(std::string(e.what()), "Readonly transactions are not supported by the database");
  }
  // A level value that StartStatement has no text for raises an error. A valid level renders two
  // statements joined by "; ".
  EXPECT_THROW(TMySQLTransaction::StartStatement(4), EDbError);
  EXPECT_EQ(TMySQLTransaction::StartStatement(ilRepeatableRead),
            "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ; BEGIN");
}

TEST(SessionConnection, WrongProtocolAndMissingLibraryFailWithoutHarmingOthers) {
  auto wrong = test::NewConnection(Facade::Direct);
  // Protocol 7 is rejected by the connection before any network work, with the text "Wrong
  // protocol".
  wrong->SetProp(prProtocol, 7);
  try {
    wrong->Connect();
    FAIL();
  } catch (const EDbError& e) {
    EXPECT_EQ(std::string(e.what()), "Wrong protocol");
  }

  TMySQLAPIClient missing("libzel-absent-client.so");
  // A library that cannot be loaded raises EOSError from Initialize. The direct connection after
  // it shows that the failure leaves other connections working.
  EXPECT_THROW(missing.Initialize(), EOSError);
  auto direct = test::NewConnection(Facade::Direct);
  direct->Connect();
  EXPECT_EQ(test::QueryValue(*direct, "select 1"), "1");
}

TEST(MyError, LineNumberAndCodes) {
  // The line number is taken from "at line N" only for code 1064. A message without digits, or any
  // other code, gives 0.
  EXPECT_EQ(EMyError(1064, "near 'x' at line 3").LineNumber, 3);
  EXPECT_EQ(EMyError(1064, "no digits").LineNumber, 0);
  EXPECT_EQ(EMyError(1146, "at line 3").LineNumber, 0);
  for (int code : {1053, 2003, 2006, 2013}) EXPECT_TRUE(EMyError(code, "").IsFatalError());
  // Only the listed codes are fatal, so 2002 is not.
  EXPECT_FALSE(EMyError(2002, "").IsFatalError());
  EXPECT_TRUE(EMyError(1062, "").IsKeyViolation());
  // The third argument becomes a prefix of the message, followed by ": ".
  EXPECT_EQ(std::string(EMyError(1, "m", "tbX").what()), "tbX: m");
}

}  // namespace
}  // namespace zel
