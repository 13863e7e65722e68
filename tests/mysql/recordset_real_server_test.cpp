// TMySQLRecordset and TMySQLCommand against the test server, through both facades: column types
// and values as the record buffer holds them, multi-statement texts, parameters, Break, and the
// handling of rows left unread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "datacore/db_error.h"
#include "mysql/session/command.h"
#include "mysql/session/recordset.h"
#include "platform/exceptions.h"
#include "session_support.h"

namespace zel {
namespace {

using test::Facade;

// Parameterized by Facade through INSTANTIATE_TEST_SUITE_P further down, so every TEST_P below
// runs once with each facade.
class RecordsetTest : public test::ConnectedTest {};

// Casts the field FieldByName returns to TMySQLFieldDesc so the tests can read its DataType,
// Length and Required.
const TMySQLFieldDesc& Column(const TMySQLRecordset& rs, const std::string& name) {
  return static_cast<const TMySQLFieldDesc&>(rs.FieldByName(name));
}

// Reads the named column from FirstItem(), so the record set must hold at least one fetched row.
TVariant FirstValue(const TMySQLRecordset& rs, const std::string& name) {
  return rs.GetValue(rs.FirstItem()->Record(), rs.FieldByName(name));
}

TEST_P(RecordsetTest, EdgeValuesArriveWithTheirTypesAndExactValues) {
  const std::string t = Table("edge",
                              "b TINYINT(1), b7 TINYINT(1), big BIGINT, d DATE, dt DATETIME, "
                              "tm TIME, dec2 DECIMAL(10,2), v20 VARCHAR(20), v40 VARCHAR(40), "
                              "tx TEXT, bl BLOB");
  // An empty sql_mode lets the server store the zero date and zero datetime inserted next, which
  // stricter modes can refuse.
  Run("SET SESSION sql_mode=''");
  Run("INSERT INTO " + t +
      " VALUES (1, 7, -9223372036854775808, '0000-00-00', '0000-00-00 00:00:00', "
      "'-838:59:59', 1234.50, 'twenty', 'forty characters are stored elsewhere..', "
      "'a text', X'00FF10')");
  // Runs the same checks with NullForZeroDate on and then off. Each pass builds a fresh command
  // and record set, and sets the option before Open.
  for (bool null_for_zero : {true, false}) {
    SCOPED_TRACE(null_for_zero);
    TMySQLCommand command(*connection_);
    command.SetSQL("SELECT * FROM " + t);
    TMySQLRecordset rs(command);
    rs.FieldOptions.NullForZeroDate = null_for_zero;
    rs.Open();
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(Column(rs, "b").DataType, dtBoolean);
    EXPECT_EQ(FirstValue(rs, "b"), TVariant(true));
    // TINYINT(1) is read as boolean, so the stored 7 also comes back as true, not as 7.
    EXPECT_EQ(FirstValue(rs, "b7"), TVariant(true));
    EXPECT_EQ(Column(rs, "big").DataType, dtLargeint);
    EXPECT_EQ(FirstValue(rs, "big"), TVariant(std::int64_t{INT64_MIN}));
    EXPECT_EQ(Column(rs, "d").DataType, dtDate);
    EXPECT_EQ(Column(rs, "dt").DataType, dtDateTime);
    if (null_for_zero) {
      EXPECT_TRUE(FirstValue(rs, "d").IsNull());
      EXPECT_TRUE(FirstValue(rs, "dt").IsNull());
    } else {
      // With the option off, the zero date is not null but a fixed day value, and it is the same
      // value for DATE and DATETIME.
      EXPECT_EQ(FirstValue(rs, "d"), TVariant(TDateValue{-693593.0}));
      EXPECT_EQ(FirstValue(rs, "dt"), TVariant(TDateValue{-693593.0}));
    }
    EXPECT_EQ(Column(rs, "tm").DataType, dtTime);
    const TVariant tm = FirstValue(rs, "tm");
    ASSERT_TRUE(tm.Holds<TDateValue>());
    // '-838:59:59' in days: 838 hours is 838/24, and 59 minutes 59 seconds is 3599 s, or
    // 3599/86400. The sign covers the whole sum, and the tolerance absorbs floating-point
    // rounding.
    EXPECT_NEAR(tm.Get<TDateValue>().Days, -(838.0 / 24 + 3599.0 / 86400), 1e-12);
    // DECIMAL(10,2) arrives as dtFloat, so the stored 1234.50 compares equal to the double 1234.5.
    EXPECT_EQ(Column(rs, "dec2").DataType, dtFloat);
    EXPECT_EQ(FirstValue(rs, "dec2"), TVariant(1234.5));
    EXPECT_EQ(Column(rs, "v20").DataType, dtString);
    EXPECT_EQ(FirstValue(rs, "v20"), TVariant(std::string("twenty")));
    // The two VARCHAR columns differ only in width: 20 stays dtString, while 40 comes back as
    // dtExtString.
    EXPECT_EQ(Column(rs, "v40").DataType, dtExtString);
    EXPECT_EQ(FirstValue(rs, "v40"),
              TVariant(std::string("forty characters are stored elsewhere..")));
    EXPECT_EQ(Column(rs, "tx").DataType, dtMemo);
    // TEXT and BLOB values are read through GetBlob, not GetValue.
    EXPECT_EQ(rs.GetBlob(rs.FirstItem()->Record(), rs.FieldByName("tx"))->AsString(), "a text");
    EXPECT_EQ(Column(rs, "bl").DataType, dtBlob);
    // The expected bytes carry an explicit length of 3 because the first byte is zero and would
    // end a C string.
    EXPECT_EQ(rs.GetBlob(rs.FirstItem()->Record(), rs.FieldByName("bl"))->AsString(),
              std::string("\x00\xFF\x10", 3));
    rs.Close();
  }
}

TEST_P(RecordsetTest, TablesAndAliasesOfTheResultAreListed) {
  const std::string a = Table("ta", "id INT, x INT");
  const std::string b = Table("tb", "id INT, y INT");
  TMySQLCommand command(*connection_);
  // The first table is aliased p; the second is referred to by its own name, so it has no alias.
  command.SetSQL("SELECT p.x, " + b + ".y FROM " + a + " AS p, " + b + " WHERE p.id = " + b +
                 ".id");
  TMySQLRecordset rs(command);
  rs.Open();
  // Tables() lists the tables in FROM order, and an unaliased table has an empty Alias.
  ASSERT_EQ(rs.Tables().size(), 2u);
  EXPECT_EQ(rs.Tables()[0].Name, a);
  EXPECT_EQ(rs.Tables()[0].Alias, "p");
  EXPECT_EQ(rs.Tables()[1].Name, b);
  EXPECT_EQ(rs.Tables()[1].Alias, "");
  // Both tables are empty, so the join yields no rows.
  EXPECT_EQ(rs.RecordCount(), 0);
}

TEST_P(RecordsetTest, DescribingWithoutDataReadsNoRowsAndRestoresTheText) {
  const std::string t = Table("desc", "id INT NOT NULL, name VARCHAR(10)");
  Run("INSERT INTO " + t + " VALUES (1, 'a'), (2, 'b')");
  TMySQLCommand command(*connection_);
  const std::string sql = "SELECT id, name FROM " + t + " LIMIT 5";
  command.SetSQL(sql);
  std::string sent;
  // BeforeExecute captures the text actually sent to the server, which can differ from
  // command.SQL().
  command.BeforeExecute = [&](const std::string& text) { sent = text; };
  TMySQLRecordset rs(command);
  // DescribeOnly sends the text with LIMIT 5 replaced by LIMIT 0, then restores the command's own
  // text; the fields are still described in full.
  rs.DescribeOnly();
  EXPECT_EQ(sent, "SELECT id, name FROM " + t + " LIMIT 0");
  EXPECT_EQ(command.SQL(), sql);
  ASSERT_EQ(rs.FieldCount(), 2);
  EXPECT_EQ(Column(rs, "id").DataType, dtInteger);
  // A NOT NULL column is marked Required.
  EXPECT_TRUE(Column(rs, "id").Required);
  EXPECT_EQ(test::QueryValue(*connection_, "SELECT COUNT(*) FROM " + t), "2");
}

TEST_P(RecordsetTest, ColumnListingGivesTheTypeColumnRoomFor256) {
  const std::string t = Table("show", "id INT");
  for (const std::string& sql : std::vector<std::string>{"SHOW COLUMNS FROM " + t, "DESC " + t}) {
    TMySQLCommand command(*connection_);
    command.SetSQL(sql);
    TMySQLRecordset rs(command);
    rs.Open();
    // Both listing statements give the Type column a Length of 256.
    EXPECT_EQ(Column(rs, "Type").Length, 256) << sql;
    EXPECT_EQ(FirstValue(rs, "Type"), TVariant(std::string("int(11)"))) << sql;
  }
}

TEST_P(RecordsetTest, StatementWithoutRowsIsRefusedAndTheSessionStaysUsable) {
  const std::string t = Table("norows", "id INT");
  TMySQLCommand command(*connection_);
  command.SetSQL("INSERT INTO " + t + " VALUES (1)");
  TMySQLRecordset rs(command);
  try {
    // The INSERT still runs on the server before Open refuses it, as the count of 1 below shows.
    rs.Open();
    FAIL() << "no error";
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "Query must return exactly result set - use Execute");
  }
  // The session answers the next statement, so the refusal left no pending result behind.
  EXPECT_EQ(test::QueryValue(*connection_, "SELECT COUNT(*) FROM " + t), "1");
}

TEST_P(RecordsetTest, ParametersGoInAsLiteralsAtTheRecordedMarkers) {
  const std::string t = Table("params", "id INT, name VARCHAR(20)");
  TMySQLCommand command(*connection_);
  // The "?" inside the string is text, not a marker: only the recorded positions count.
  const std::string sql = "INSERT INTO " + t + " VALUES (?, CONCAT('?', ?))";
  command.SetSQL(sql);
  // prParamPositionsBegin starts a new list of positions; each prParamPosition after it appends
  // one byte offset in the text.
  command.SetProp(prParamPositionsBegin, TVariant(true));
  // find gives the first '?' and rfind the last, so the quoted '?' in the middle is never
  // recorded.
  command.SetProp(prParamPosition, TVariant(static_cast<int64_t>(sql.find('?'))));
  command.SetProp(prParamPosition, TVariant(static_cast<int64_t>(sql.rfind('?'))));
  TParamDesc id, name;
  id.DataType = dtInteger;
  id.Value = TVariant(int64_t{42});
  name.DataType = dtString;
  // The apostrophe must be escaped when the value goes in as a literal; the row read back shows it
  // stored intact.
  name.Value = TVariant(std::string("it's"));
  command.Params = {id, name};
  command.Execute();
  EXPECT_EQ(command.RowsAffected(), 1);
  // CONCAT joins the literal '?' with the parameter, which gives "?it's" after the id 42.
  EXPECT_EQ(test::QueryValue(*connection_, "SELECT CONCAT(id, ':', name) FROM " + t), "42:?it's");
}

TEST_P(RecordsetTest, MultiStatementTextsReportTheFirstAndFindTheRows) {
  const std::string t = Table("multi", "id INT, v INT");
  TMySQLCommand command(*connection_);
  command.SetSQL("INSERT INTO " + t + " VALUES (1, 0), (2, 0); INSERT INTO " + t +
                 " VALUES (3, 0)");
  command.Execute();
  // Only the first statement is reported: it inserted 2 rows, not all 3.
  EXPECT_EQ(command.RowsAffected(), 2);
  // Found rows: setting a column to its current value still counts the row.
  command.SetSQL("UPDATE " + t + " SET v = 0 WHERE id = 1");
  command.Execute();
  EXPECT_EQ(command.RowsAffected(), 1);

  command.SetSQL("UPDATE " + t + " SET v = 5 WHERE id > 1; SELECT id, v FROM " + t +
                 " ORDER BY id; SELECT 99");
  TMySQLRecordset rs(command);
  rs.Open();
  // Open passes over the UPDATE, which has no rows, and opens the first result set, which holds 3
  // rows.
  EXPECT_EQ(rs.RecordCount(), 3);
  EXPECT_EQ(FirstValue(rs, "id"), TVariant(std::int64_t{1}));
  rs.Close();
  // The third result was discarded with the cursor: the session answers the next statement.
  EXPECT_EQ(test::QueryValue(*connection_, "SELECT SUM(v) FROM " + t), "10");

  // Executed without a result set, the rows of the first statement are dropped and the second
  // statement still runs.
  command.SetSQL("SELECT * FROM " + t + "; UPDATE " + t + " SET v = 1");
  command.Execute();
  // The sum is 3 because the UPDATE set v to 1 in all three rows.
  EXPECT_EQ(test::QueryValue(*connection_, "SELECT SUM(v) FROM " + t), "3");
}

TEST_P(RecordsetTest, UnreadRowsAreDroppedBeforeTheSessionIsUsedAgain) {
  // The recursive CTE yields 3000 rows, each with a 50-character pad, so far more rows remain than
  // one block of 10 reads.
  const std::string rows =
      "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 3000) SELECT n, "
      "REPEAT('x', 50) AS pad FROM s";
  for (bool create_connection : {false, true}) {
    SCOPED_TRACE(create_connection);
    TMySQLCommand command(*connection_);
    command.SetSQL(rows);
    TMySQLRecordset rs(command);
    // With FetchAll off and FetchRows 10, Open reads only the first 10 rows and leaves the cursor
    // open on the rest.
    rs.FetchAll = false;
    rs.FetchRows = 10;
    rs.CreateConnection = create_connection;
    rs.Open();
    EXPECT_EQ(rs.RecordCount(), 10);
    EXPECT_TRUE(rs.CursorOpen());
    if (create_connection) {
      // The rows stream over another session: the command's own one is free meanwhile.
      EXPECT_NE(&command.Connection(), connection_.get());
      EXPECT_EQ(test::QueryValue(*connection_, "SELECT 5"), "5");
    }
    // FetchBlock appends the next 10 rows and returns true while rows remain.
    EXPECT_TRUE(rs.FetchBlock());
    EXPECT_EQ(rs.RecordCount(), 20);
    // Close drops the roughly 2980 rows still unread. Afterwards the command is back on its own
    // connection, and that session answers at once.
    rs.Close();
    EXPECT_EQ(&command.Connection(), connection_.get());
    EXPECT_EQ(test::QueryValue(*connection_, "SELECT 7"), "7");
  }
}

TEST_P(RecordsetTest, StreamedRowsReadToTheEndGiveTheAdditionalSessionBack) {
  TMySQLCommand command(*connection_);
  command.SetSQL("SELECT 1 AS n UNION ALL SELECT 2 UNION ALL SELECT 3");
  TMySQLRecordset rs(command);
  rs.FetchAll = false;
  rs.FetchRows = 2;
  rs.Open();
  // Open read 2 of the 3 rows. This FetchBlock gets the third and returns true; the next finds
  // none and returns false.
  EXPECT_TRUE(rs.FetchBlock());
  EXPECT_FALSE(rs.FetchBlock());
  EXPECT_EQ(rs.RecordCount(), 3);
  EXPECT_TRUE(rs.EndOfData());
  // Reaching the end gives the cursor up and puts the command back on connection_ without any
  // Close.
  EXPECT_EQ(&command.Connection(), connection_.get());
  EXPECT_FALSE(rs.CursorOpen());
}

// The record set overrides the record buffer's cursor moves: driven through the base class, they
// fetch the rows they need.
TEST_P(RecordsetTest, CursorMovesThroughTheRecordBufferFetchWhatTheyNeed) {
  TMySQLCommand command(*connection_);
  command.SetSQL(
      "SELECT 1 AS n UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 "
      "UNION ALL SELECT 5");
  TMySQLRecordset rs(command);
  rs.FetchAll = false;
  rs.FetchRows = 2;
  // Going through a TMemRecords reference makes the calls use the base-class interface, which the
  // record set overrides to fetch rows.
  TMemRecords& cursor = rs;
  auto current_n = [&] { return rs.GetValue(rs.CurrentRecord(), rs.FieldByName("n")).AsInt64(); };

  cursor.Open();
  EXPECT_EQ(rs.RecordCount(), 2);
  cursor.First();
  // Row 2 is already buffered, so moving to it fetches nothing and the count stays 2.
  EXPECT_TRUE(cursor.Next());
  EXPECT_EQ(rs.RecordCount(), 2);
  EXPECT_TRUE(cursor.Next());  // past the fetched rows: the next block comes in
  EXPECT_EQ(rs.RecordCount(), 4);
  EXPECT_EQ(current_n(), 3);
  // Last reads every remaining row, which brings the count to 5.
  cursor.Last();
  EXPECT_EQ(rs.RecordCount(), 5);
  EXPECT_EQ(current_n(), 5);
  // Next from the last row fails and sets Eof. All rows are read, so the cursor is already closed.
  EXPECT_FALSE(cursor.Next());
  EXPECT_TRUE(rs.Eof());
  EXPECT_FALSE(rs.CursorOpen());
  cursor.Close();

  cursor.Open();
  // The freshly opened set holds only 2 rows; SetRecNo(5) fetches up to row 5 before moving there.
  EXPECT_TRUE(cursor.SetRecNo(5));
  EXPECT_EQ(current_n(), 5);
  cursor.Close();

  cursor.Open();
  cursor.SetIndexFieldNames("n DESC");  // sorting reads every remaining row first
  EXPECT_EQ(rs.RecordCount(), 5);
  cursor.First();
  EXPECT_EQ(current_n(), 5);
  cursor.Close();
  EXPECT_EQ(test::QueryValue(*connection_, "SELECT 9"), "9");
}

TEST_P(RecordsetTest, ABadIndexFieldNamesRaisesOnEveryOpen) {
  TMySQLCommand command(*connection_);
  command.SetSQL("SELECT 1 AS n UNION ALL SELECT 2");
  TMySQLRecordset rs(command);
  // "n ASC DESC" names two directions for one field, which is refused.
  rs.SetIndexFieldNames("n ASC DESC");
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The second attempt checks that the first failure left the set inactive and the session free,
    // and that it raises again.
    EXPECT_THROW(rs.Open(), EDbError) << attempt;
    EXPECT_FALSE(rs.Active());
    EXPECT_FALSE(rs.CursorOpen());
    EXPECT_EQ(test::QueryValue(*connection_, "SELECT 3"), "3");
  }
  rs.SetIndexFieldNames("n DESC");
  rs.Open();
  // Sorted descending, the first record holds 2.
  EXPECT_EQ(rs.GetValue(rs.FirstItem()->Record(), rs.FieldByName("n")), TVariant(2));
}

TEST_P(RecordsetTest, BreakInterruptsARunningStatement) {
  TMySQLCommand command(*connection_);
  command.SetSQL("SELECT SLEEP(5)");
  TMySQLRecordset rs(command);
  bool aborted = false;
  std::string other_error;
  std::atomic<bool> done{false};
  // Open runs on a second thread because it blocks for the length of the SLEEP while the main
  // thread breaks it.
  std::thread runner([&] {
    try {
      rs.Open();
    } catch (const EAbort&) {
      aborted = true;
    } catch (const std::exception& e) {
      other_error = e.what();
    }
    done = true;
  });
  while (!command.Executing() && !done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  command.Break();
  runner.join();
  // Break kills the executing session: the statement ends as a silent abort, not an error.
  ASSERT_EQ(other_error, "");
  EXPECT_TRUE(aborted);
  command.Break();  // nothing runs: nothing happens
  // The session itself is gone; the next statement reports a lost connection.
  try {
    test::QueryValue(*connection_, "SELECT 3");
    ADD_FAILURE() << "the killed session still answered";
  } catch (const EMyError& e) {
    // The error must be a fatal one: a lost connection, not a statement error.
    EXPECT_TRUE(e.IsFatalError()) << e.ErrorCode << " " << e.what();
  }
}

TEST_P(RecordsetTest, AFailingStatementRaisesAndLeavesTheCommandReusable) {
  TMySQLCommand command(*connection_);
  command.SetSQL("SELECT * FROM no_such_table_here");
  TMySQLRecordset rs(command);
  bool after_failed = false;
  // AfterExecute receives false when the statement fails.
  command.AfterExecute = [&](bool ok) { after_failed = !ok; };
  try {
    rs.Open();
    FAIL() << "no error";
  } catch (const EMyError& e) {
    EXPECT_NE(std::string(e.what()).find("doesn't exist"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(after_failed);
  // After the failure the cursor state is csInactive, so the same command and record set can open
  // again with new text.
  EXPECT_EQ(command.CursorState(), csInactive);
  command.SetSQL("SELECT 4 AS n");
  rs.Open();
  EXPECT_EQ(FirstValue(rs, "n"), TVariant(std::int64_t{4}));
}

TEST_P(RecordsetTest, UnicodeSessionsDecodeTextIntoWideStrings) {
  // A connection of its own, with prUseUnicode set before Connect, so the fixture's session is
  // left as it was.
  auto unicode = test::NewConnection(GetParam());
  unicode->SetProp(prUseUnicode, TVariant(true));
  unicode->Connect();
  TMySQLCommand command(*unicode);
  command.SetSQL("SELECT CAST('caf\xE9 \x80' AS CHAR(10)) AS w, REPEAT('\xE9', 40) AS long_w");
  TMySQLRecordset rs(command);
  rs.Open();
  EXPECT_EQ(Column(rs, "w").DataType, dtWideString);
  EXPECT_EQ(FirstValue(rs, "w"), TVariant(std::u16string(u"caf\u00E9 \u20AC")));
  // The 40-character column comes back as the extended wide type, as the 40-wide VARCHAR did with
  // dtExtString.
  EXPECT_EQ(Column(rs, "long_w").DataType, dtExtWideString);
  EXPECT_EQ(FirstValue(rs, "long_w"), TVariant(std::u16string(40, u'\u00E9')));
}

// Run under LeakSanitizer in the sanitizer build: every open and close releases what it took.
TEST_P(RecordsetTest, ThousandOpenCloseCyclesKeepNothing) {
  TMySQLCommand command(*connection_);
  command.SetSQL(
      "SELECT 1 AS n, REPEAT('y', 40) AS s, CAST('abc' AS BINARY) AS b UNION ALL "
      "SELECT 2, NULL, NULL UNION ALL SELECT 3, 'z', X'01'");
  TMySQLRecordset rs(command);
  // One record set is opened and closed 1000 times. The rows mix text, binary and NULL values, so
  // buffers of each kind are taken and released.
  for (int i = 0; i < 1000; ++i) {
    rs.Open();
    ASSERT_EQ(rs.RecordCount(), 3);
    rs.Close();
  }
}

// The name generator labels each instance with its facade's name.
INSTANTIATE_TEST_SUITE_P(Facades, RecordsetTest,
                         ::testing::Values(Facade::Direct, Facade::ClientLibrary),
                         [](const auto& param_info) { return test::FacadeName(param_info.param); });

TEST(RecordsetTableList, ColumnAndStatementPasses) {
  // Each case gives the table names the result columns report, the statement text, and the
  // expected Name, Alias and FullName for each table.
  struct Case {
    std::vector<std::string> columns;
    std::string sql;
    std::vector<TMySqlTableInfo> expected;
  };
  const std::vector<Case> cases = {
      {{"c", "c"},
       "SELECT * FROM shop.customers c WHERE 1",
       {{"customers", "c", "shop.customers"}}},
      {{"orders"}, "SELECT * FROM `orders`", {{"orders", "", "`orders`"}}},
      {{"a", "b"}, "SELECT * FROM t1 AS a, t2 b", {{"t1", "a", "t1"}, {"t2", "b", "t2"}}},
      // JOIN clauses are not read: the joined table keeps the name the columns gave it.
      {{"x", "y"}, "SELECT * FROM t1 x JOIN t2 y ON 1", {{"t1", "x", "t1"}, {"y", "y", "y"}}},
      {{}, "SHOW TABLES", {}},
      {{}, "SELECT 1 FROM dual", {{"dual", "", "dual"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const auto tables = BuildMySqlTableList(c.columns, c.sql, 10);
    ASSERT_EQ(tables.size(), c.expected.size());
    for (size_t i = 0; i < tables.size(); ++i) {
      EXPECT_EQ(tables[i].Name, c.expected[i].Name);
      EXPECT_EQ(tables[i].Alias, c.expected[i].Alias);
      EXPECT_EQ(tables[i].FullName, c.expected[i].FullName);
    }
  }
  // A FROM clause that ends in "shop." with no table name raises an Exception.
  EXPECT_THROW(BuildMySqlTableList({}, "SELECT * FROM shop.", 10), Exception);
}

TEST(RecordsetNoRowsText, LimitZeroGoesWhereTheServerTakesIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SELECT a FROM t", "SELECT a FROM t LIMIT 0"},
      {"SELECT a FROM t LIMIT 10", "SELECT a FROM t LIMIT 0"},
      {"SELECT a FROM t FOR UPDATE", "SELECT a FROM t LIMIT 0 FOR UPDATE"},
      {"SELECT a FROM t LOCK IN SHARE MODE", "SELECT a FROM t LIMIT 0 LOCK IN SHARE MODE"},
      {"SELECT a FROM t;", "SELECT a FROM t LIMIT 0 ;"},
      {"SELECT ';' FROM t", "SELECT ';' FROM t LIMIT 0"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(MySqlNoRowsText(in).value_or("<none>"), out) << in;
  // Text that does not start with SELECT gets no rewrite, even when it holds a SELECT inside it.
  EXPECT_FALSE(MySqlNoRowsText("SET @a = (SELECT 1)").has_value());
  EXPECT_FALSE(MySqlNoRowsText("SHOW TABLES").has_value());
}

}  // namespace
}  // namespace zel
