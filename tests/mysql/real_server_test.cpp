// The direct protocol against the MariaDB test server: every transport, both password methods,
// large values across the 16 MiB packet limit, multiple results, LOAD DATA LOCAL, kill and ping,
// replies of the commands, the facade's conventions and prepared statements.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "mysql/facade/api_direct.h"
#include "mysql/protocol/result_set.h"
#include "wire_test_support.h"

namespace zel {
namespace {

using test::ConnectSession;
using test::kDefaultFlags;
using test::MySqlServer;
using test::WireTable;

// All rows of the pending result as text ("NULL" for null), one vector per row.
std::vector<std::vector<std::string>> AllRows(TMySqlSession& s) {
  // UseResult gives no object when the statement returned no result set; the vector then stays
  // empty.
  std::vector<std::vector<std::string>> rows;
  auto rs = s.UseResult();
  if (!rs) return rows;
  while (rs->FetchRow()) {
    std::vector<std::string> row;
    for (int i = 0; i < rs->FieldCount(); ++i)
      row.push_back(rs->IsNull(i) ? "NULL" : std::string(rs->Value(i)));
    rows.push_back(row);
  }
  return rows;
}

std::string Scalar(TMySqlSession& s, const std::string& sql) {
  s.Query(sql);
  auto rows = AllRows(s);
  return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

// `protocol` picks the transport; `extra_flags` is ORed into kDefaultFlags, which is how the
// compressed cases ask for compression.
struct TransportCase {
  const char* name;
  int protocol;
  uint32_t extra_flags;
};

// gtest uses PrintTo to show the parameter in failure messages, so the case name appears instead
// of raw bytes.
void PrintTo(const TransportCase& c, std::ostream* os) { *os << c.name; }

class Transports : public ::testing::TestWithParam<TransportCase> {};

TEST_P(Transports, ConnectQueryAndReportTheTransport) {
  const TransportCase& c = GetParam();
  auto s = ConnectSession(kDefaultFlags | c.extra_flags, c.protocol);
  EXPECT_EQ(Scalar(*s, "SELECT 40 + 2"), "42");
  EXPECT_FALSE(s->ServerVersion().empty());
  s->Query("SHOW SESSION STATUS LIKE 'Compression'");
  // The server reports Compression ON exactly when CLIENT_COMPRESS was requested, which shows the
  // flag reached the handshake.
  EXPECT_EQ(AllRows(*s).at(0).at(1), (c.extra_flags & CLIENT_COMPRESS) ? "ON" : "OFF");
  s->Query("SHOW SESSION STATUS LIKE 'Ssl_version'");
  std::string tls = AllRows(*s).at(0).at(1);
  // For TLS either protocol version is accepted; on other transports the server reports an empty
  // Ssl_version.
  if (c.protocol == mpSSL) {
    EXPECT_TRUE(tls == "TLSv1.2" || tls == "TLSv1.3") << tls;
    EXPECT_EQ(s->HostInfo(), MySqlServer().Host + " via SSL");
  } else {
    EXPECT_EQ(tls, "");
  }
  // Over the local socket the server's own socket path must equal the one configured for the
  // tests.
  if (c.protocol == mpPipe) {
    EXPECT_EQ(Scalar(*s, "SELECT @@socket"), MySqlServer().Socket);
  }
  s->Close();
}

INSTANTIATE_TEST_SUITE_P(Direct, Transports,
                         ::testing::Values(TransportCase{"Tcp", mpTCP, 0},
                                           TransportCase{"Compressed", mpTCP, CLIENT_COMPRESS},
                                           TransportCase{"Tls", mpSSL, 0},
                                           TransportCase{"TlsCompressed", mpSSL, CLIENT_COMPRESS},
                                           TransportCase{"LocalSocket", mpPipe, 0}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(RealServerLogin, PreFourOneAccountUsesTheOldScramble) {
  const auto& db = MySqlServer();
  // Refused unless the connection's settings allow the pre-4.1 method.
  TMySqlSession refused;
  EXPECT_THROW(refused.Connect(db.Host, db.OldAuthUser, db.OldAuthPassword, db.Database, db.Port,
                               "", kDefaultFlags),
               EMySqlException);
  TMySqlSession s;
  s.SetAllowOldPassword(true);
  s.Connect(db.Host, db.OldAuthUser, db.OldAuthPassword, db.Database, db.Port, "", kDefaultFlags);
  // rfind with position 0 tests that CURRENT_USER() begins with the user name and "@", whatever
  // host part follows.
  EXPECT_EQ(Scalar(s, "SELECT CURRENT_USER()").rfind(db.OldAuthUser + "@", 0), 0u);
}

TEST(RealServerLogin, WrongPasswordIsTheServersError) {
  const auto& db = MySqlServer();
  TMySqlSession s;
  try {
    // Appending "x" makes the password wrong while user and database stay valid.
    s.Connect(db.Host, db.User, db.Password + "x", db.Database, db.Port, "", kDefaultFlags);
    FAIL() << "connected with a wrong password";
  } catch (const EMySqlException& e) {
    EXPECT_EQ(e.ErrorCode, 1045);
    // The message is the server's: "\r\n", the SQL state 28000 and its text, checked as a prefix.
    EXPECT_EQ(std::string(e.what()).rfind("\r\n#28000Access denied for user '" + db.User + "'", 0),
              0u)
        << e.what();
  }
}

TEST(RealServerLogin, RefusedPortGives2003With10061) {
  // A port that nobody listens on: bind one, learn its number, close it.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 in the zeroed address lets the system pick a free port on loopback; getsockname reads
  // back which one.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  // The socket is closed without ever listening, so a connect to this port is refused.
  const int port = ntohs(a.sin_port);
  ::close(fd);
  TMySqlSession s;
  // The expected text holds the session's message and, after "\r\n", the socket error detail.
  EXPECT_MYSQL_ERROR(s.Connect("127.0.0.1", "u", "p", "", port, "", kDefaultFlags),
                     CR_CONN_HOST_ERROR,
                     "Can't connect to MySQL server on '127.0.0.1' (10061)\r\n"
                     "Socket error on connect. WSAGetLastError return 10061($274D)");
}

class LargeValue : public ::testing::TestWithParam<bool> {};

TEST_P(LargeValue, TwentyMegabytesGoAndComeBack) {
  // The parameter switches compression on, so the same 20 MiB value crosses the 16 MiB packet
  // limit with and without it.
  auto s = ConnectSession(kDefaultFlags | (GetParam() ? uint32_t{CLIENT_COMPRESS} : 0u));
  const std::string table = WireTable("large");
  s->Query("CREATE TABLE " + table + " (id INT, b LONGBLOB)");
  std::string value(20 * 1024 * 1024, 'a');
  // A fixed seed gives the same value on every run; letters a–z need no escaping inside the quoted
  // literal.
  std::mt19937 random(7);
  for (char& c : value) c = static_cast<char>('a' + random() % 26);
  // The INSERT text exceeds one packet, and so does the row coming back, so both directions split
  // and join packets.
  s->Query("INSERT INTO " + table + " VALUES (1, '" + value + "')");
  EXPECT_EQ(s->AffectedRows(), 1);
  s->Query("SELECT b, LENGTH(b) FROM " + table);
  auto rows = AllRows(*s);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], std::to_string(value.size()));
  // Plain == keeps gtest from printing 20 MiB on a mismatch; only the returned size is printed.
  EXPECT_TRUE(rows[0][0] == value) << "value differs, " << rows[0][0].size() << " bytes came back";
  s->Query("DROP TABLE " + table);
}

INSTANTIATE_TEST_SUITE_P(Direct, LargeValue, ::testing::Values(false, true),
                         [](const auto& test_info) {
                           return std::string(test_info.param ? "Compressed" : "Plain");
                         });

TEST(RealServerCommands, MultipleStatementsGiveSeveralResults) {
  auto s = ConnectSession();
  const std::string table = WireTable("multi");
  // Five statements in one text, CREATE, SELECT, INSERT, SELECT and DROP, each giving one result
  // in order.
  s->Query("CREATE TABLE " + table +
           " (id INT AUTO_INCREMENT PRIMARY KEY, v INT); SELECT 1 AS a; INSERT INTO " + table +
           " (v) VALUES (5), (6); SELECT v FROM " + table + " ORDER BY v; DROP TABLE " + table);
  // The CREATE result has no columns; NextResult returns 0 for each further result and -1 once
  // none remain.
  EXPECT_EQ(s->FieldCount(), 0);
  EXPECT_TRUE(s->MoreResults());
  ASSERT_EQ(s->NextResult(), 0);
  EXPECT_EQ(AllRows(*s), (std::vector<std::vector<std::string>>{{"1"}}));
  ASSERT_EQ(s->NextResult(), 0);
  EXPECT_EQ(s->AffectedRows(), 2);
  // InsertId is the first auto-increment value of the two-row insert.
  EXPECT_EQ(s->InsertId(), 1);
  ASSERT_EQ(s->NextResult(), 0);
  EXPECT_EQ(AllRows(*s), (std::vector<std::vector<std::string>>{{"5"}, {"6"}}));
  ASSERT_EQ(s->NextResult(), 0);
  EXPECT_FALSE(s->MoreResults());
  EXPECT_EQ(s->NextResult(), -1);
  // After the last result the session accepts a new query.
  EXPECT_EQ(Scalar(*s, "SELECT 'still in sync'"), "still in sync");
}

TEST(RealServerCommands, ErrorStopsTheRemainingStatements) {
  auto s = ConnectSession();
  // The second statement fails, so the third never runs.
  s->Query("SELECT 1; SELECT * FROM no_such_table_here; SELECT 3");
  EXPECT_EQ(AllRows(*s).size(), 1u);
  EXPECT_TRUE(s->MoreResults());
  try {
    s->NextResult();
    FAIL();
  } catch (const EMySqlException& e) {
    EXPECT_EQ(e.ErrorCode, 1146);
    // The prefix is "\r\n", the SQL state 42S02 and the first letter of the server's text.
    EXPECT_EQ(std::string(e.what()).substr(0, 9), "\r\n#42S02T");
  }
  // The failure leaves the session in sync.
  EXPECT_EQ(Scalar(*s, "SELECT 4"), "4");
}

TEST(RealServerCommands, FoundRowsInsertIdAndInfo) {
  auto s = ConnectSession();
  const std::string table = WireTable("found");
  s->Query("CREATE TABLE " + table + " (id INT AUTO_INCREMENT PRIMARY KEY, v INT)");
  s->Query("INSERT INTO " + table + " (v) VALUES (1), (1), (1)");
  EXPECT_EQ(s->InsertId(), 1);
  // Info carries the server's summary of the multi-row insert, beginning "Records: 3".
  EXPECT_EQ(s->Info().substr(0, 10), "Records: 3");
  s->Query("INSERT INTO " + table + " (v) VALUES (2)");
  // Three ids were used before, so the single row gets 4.
  EXPECT_EQ(s->InsertId(), 4);
  s->Query("UPDATE " + table + " SET v = 1 WHERE v = 1");
  EXPECT_EQ(s->AffectedRows(), 3);  // matched rows, though none changed
  s->Query("DROP TABLE " + table);
}

TEST(RealServerCommands, PendingRowsBlockTheNextCommand) {
  auto s = ConnectSession();
  // The result has 1000 rows, left unread.
  s->Query("SELECT seq FROM seq_1_to_1000");
  // A new command is refused while rows of the last result are pending, and the pending rows stay
  // readable.
  EXPECT_MYSQL_ERROR(s->Query("SELECT 1"), CR_COMMANDS_OUT_OF_SYNC,
                     "Commands out of sync;  You can't run this command now");
  auto rs = s->UseResult();
  ASSERT_TRUE(rs->FetchRow());
  EXPECT_EQ(rs->Value(0), "1");
  // Fetching one row is not enough: the rest still blocks Ping.
  EXPECT_MYSQL_ERROR(s->Ping(), CR_COMMANDS_OUT_OF_SYNC,
                     "Commands out of sync;  You can't run this command now");
  // DiscardRows reads the remaining rows, after which Status() is 0 and commands work again.
  rs->DiscardRows();
  EXPECT_EQ(s->Status(), 0);
  EXPECT_NO_THROW(s->Ping());
}

TEST(RealServerCommands, EmptyResultEndsAtOnce) {
  auto s = ConnectSession();
  s->Query("SELECT 1 AS a, 'x' AS b FROM DUAL WHERE 0");
  // The column definitions are available from the session before UseResult, even when no row
  // follows.
  ASSERT_EQ(s->PendingFields().size(), 2u);
  EXPECT_EQ(s->PendingFields()[1].Name, "b");
  auto rs = s->UseResult();
  // WHERE 0 yields no rows, so the first FetchRow already ends the result and the session returns
  // to status 0.
  EXPECT_FALSE(rs->FetchRow());
  EXPECT_EQ(s->Status(), 0);
}

TEST(RealServerCommands, ColumnDefinitionsDescribeTheTable) {
  auto s = ConnectSession();
  const std::string table = WireTable("cols");
  s->Query("CREATE TABLE " + table +
           " (id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, price DECIMAL(10,2), name "
           "VARCHAR(30))");
  s->Query("SELECT id AS ident, price, name FROM " + table + " AS alias");
  // auto deduces a value type, so `f` is a copy that stays valid after AllRows drains the result.
  auto f = s->PendingFields();
  AllRows(*s);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].Name, "ident");
  EXPECT_EQ(f[0].OrgName, "id");
  // Name and Table follow the query's aliases; OrgName and OrgTable give the real column and
  // table.
  EXPECT_EQ(f[0].Table, "alias");
  EXPECT_EQ(f[0].OrgTable, table);
  EXPECT_EQ(f[0].Database, MySqlServer().Database);
  EXPECT_EQ(f[0].Type, MYSQL_TYPE_LONG);
  // Masking to these five flags ignores any other bits the server sets.
  EXPECT_EQ(
      f[0].Flags & (NOT_NULL_FLAG | PRI_KEY_FLAG | UNSIGNED_FLAG | AUTO_INCREMENT_FLAG | NUM_FLAG),
      NOT_NULL_FLAG | PRI_KEY_FLAG | UNSIGNED_FLAG | AUTO_INCREMENT_FLAG | NUM_FLAG);
  EXPECT_EQ(f[1].Type, MYSQL_TYPE_NEWDECIMAL);
  EXPECT_EQ(f[1].Scale, 2);
  EXPECT_EQ(f[2].Type, MYSQL_TYPE_VAR_STRING);
  EXPECT_FALSE(f[2].Flags & NUM_FLAG);
  s->Query("DROP TABLE " + table);
}

// A file for LOAD DATA LOCAL into `table`, in the tests' temporary folder; returns its path.
std::string LoadDataFile(const std::string& table, const std::string& contents) {
  // gtest's TempDir ends with a path separator, so the file name is appended directly.
  const std::string path = ::testing::TempDir() + table + ".txt";
  // The temporary stream is flushed and closed at the end of this statement, before the path is
  // returned.
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

TEST(RealServerCommands, LoadDataLocalPresentAndMissingFile) {
  auto s = ConnectSession();
  const std::string table = WireTable("load");
  // \xEA is one byte in latin1, and the table uses latin1, so it round-trips as a single
  // character.
  const std::string path = LoadDataFile(table, "1\tum\n2\tdois\n3\ttr\xEAs\n");
  s->Query("CREATE TABLE " + table + " (id INT, name VARCHAR(10)) CHARACTER SET latin1");
  s->Query("LOAD DATA LOCAL INFILE '" + path + "' INTO TABLE " + table);
  EXPECT_EQ(s->AffectedRows(), 3);
  EXPECT_EQ(Scalar(*s, "SELECT name FROM " + table + " WHERE id = 3"), "tr\xEAs");
  // Removing the file makes the second LOAD DATA ask for a file the client cannot open.
  std::remove(path.c_str());
  try {
    s->Query("LOAD DATA LOCAL INFILE '" + path + "' INTO TABLE " + table);
    FAIL() << "a missing file was reported as success";
  } catch (const EMySqlException& e) {
    // The client reports CR_UNKNOWN_ERROR with the path in the message.
    EXPECT_EQ(e.ErrorCode, CR_UNKNOWN_ERROR);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  // The exchange ended cleanly: the session goes on.
  EXPECT_EQ(Scalar(*s, "SELECT COUNT(*) FROM " + table), "3");
  s->Query("DROP TABLE " + table);
}

// The file request of a LOAD DATA LOCAL that is not the first statement of the text arrives with a
// later result, after the call that sent the text has returned: the file is still sent.
TEST(RealServerCommands, LoadDataLocalInALaterStatementOfTheText) {
  auto s = ConnectSession();
  const std::string table = WireTable("load_later");
  const std::string path = LoadDataFile(table, "1\n2\n");
  s->Query("CREATE TABLE " + table + " (id INT)");
  // "DO 1" gives a first result without rows, "SELECT 7" one with a row; the LOAD DATA is the
  // second result in both.
  for (const std::string first : {"DO 1", "SELECT 7"}) {
    SCOPED_TRACE(first);
    s->Query(first + "; LOAD DATA LOCAL INFILE '" + path + "' INTO TABLE " + table);
    // Drains the first result so NextResult can reach the LOAD DATA.
    AllRows(*s);
    ASSERT_TRUE(s->MoreResults());
    ASSERT_EQ(s->NextResult(), 0);
    // Two lines in the file, two rows loaded each time.
    EXPECT_EQ(s->AffectedRows(), 2);
    EXPECT_FALSE(s->MoreResults());
  }
  // Two passes of two rows each.
  EXPECT_EQ(Scalar(*s, "SELECT COUNT(*) FROM " + table), "4");
  std::remove(path.c_str());
  s->Query("DROP TABLE " + table);
}

TEST(RealServerCommands, PingKillAndSelectDatabase) {
  auto victim = ConnectSession();
  auto killer = ConnectSession();
  EXPECT_NO_THROW(victim->Ping());
  // ThreadId() is the server's connection id for the session.
  EXPECT_EQ(Scalar(*victim, "SELECT CONNECTION_ID()"), std::to_string(victim->ThreadId()));
  killer->Kill(victim->ThreadId());
  try {
    // The error may surface on the first or the second ping; either way the catch must be reached,
    // and both codes are accepted.
    victim->Ping();
    victim->Ping();
    FAIL() << "ping on a killed connection succeeded";
  } catch (const EMySqlException& e) {
    EXPECT_TRUE(e.ErrorCode == CR_SERVER_LOST || e.ErrorCode == 1927)
        << e.ErrorCode << " " << e.what();
  }
  // 0x7FFFFFF0 is 2147483632, the number the server echoes back.
  EXPECT_MYSQL_ERROR(killer->Kill(0x7FFFFFF0), 1094, "\r\n#HY000Unknown thread id: 2147483632");
  killer->SelectDb("information_schema");
  // Database() follows the successful SelectDb.
  EXPECT_EQ(killer->Database(), "information_schema");
  EXPECT_EQ(Scalar(*killer, "SELECT DATABASE()"), "information_schema");
  try {
    killer->SelectDb("no_such_database_here");
    FAIL();
  } catch (const EMySqlException& e) {
    EXPECT_EQ(e.ErrorCode, 1049);
  }
}

TEST(RealServerCommands, StoredProcedureResultsAreDiscardedTogether) {
  auto s = ConnectSession();
  const std::string proc = WireTable("proc");
  s->Query("CREATE PROCEDURE " + proc + "() BEGIN SELECT 1; SELECT 2; END");
  // With this set, the procedure's results and its closing status are handled as one unit.
  s->SetStoredProcedureCall(true);
  s->Query("CALL " + proc + "()");
  // Status() is 1 right after the CALL, while the procedure's results are pending.
  EXPECT_EQ(s->Status(), 1);
  // DiscardPending drops both SELECT results and the closing status, so no results remain.
  s->DiscardPending();
  EXPECT_FALSE(s->MoreResults());
  EXPECT_EQ(Scalar(*s, "SELECT 'next'"), "next");
  s->Query("DROP PROCEDURE " + proc);
}

TEST(RealServerPrepared, ExecuteWithParametersAndBinaryRows) {
  auto s = ConnectSession();
  const std::string table = WireTable("stmt");
  s->Query("CREATE TABLE " + table + " (id INT, name VARCHAR(20), price DOUBLE, day DATE)");
  // ParamCount comes from the prepare reply: four placeholders.
  TMySqlStatement insert = s->StmtPrepare("INSERT INTO " + table + " VALUES (?, ?, ?, ?)");
  EXPECT_EQ(insert.ParamCount, 4);
  for (int i = 1; i <= 2; ++i) {
    std::vector<TMySqlParam> p(4);
    p[0].DataType = dtInteger;
    p[0].Integer = i;
    p[1].DataType = dtString;
    p[1].Bytes = "item " + std::to_string(i);
    p[2].DataType = dtFloat;
    p[2].Float = 2.5 * i;
    p[3].DataType = dtDate;
    // The second row sends the date as NULL; its year, month and day are set, but the value stored
    // is NULL.
    p[3].IsNull = i == 2;
    p[3].Year = 2024;
    p[3].Month = 2;
    p[3].Day = 29;
    // StmtExecute returns nullptr when the statement yields no result set, as an INSERT does.
    EXPECT_EQ(s->StmtExecute(insert, p), nullptr);
    EXPECT_EQ(s->AffectedRows(), 1);
  }
  s->StmtClose(insert);
  // CONCAT_WS shows each column; price 5.0 prints as 5 and the NULL date as 'null' through IFNULL.
  EXPECT_EQ(Scalar(*s,
                   "SELECT GROUP_CONCAT(CONCAT_WS('/', id, name, price, IFNULL(day, 'null')) ORDER "
                   "BY id) FROM " +
                       table),
            "1/item 1/2.5/2024-02-29,2/item 2/5/null");

  TMySqlStatement select =
      s->StmtPrepare("SELECT id, name, price FROM " + table + " WHERE id > ? ORDER BY id");
  // Columns come from the prepare reply before anything is executed.
  ASSERT_EQ(select.Columns.size(), 3u);
  std::vector<TMySqlParam> p(1);
  // The bound value 0 selects both rows, ids 1 and 2.
  p[0].DataType = dtLargeint;
  p[0].Integer = 0;
  auto rows = s->StmtExecute(select, p);
  ASSERT_NE(rows, nullptr);
  ASSERT_TRUE(rows->FetchRow());
  // Binary rows carry the INT as 4 bytes little-endian, not as text.
  EXPECT_EQ(LoadLittleEndian(reinterpret_cast<const uint8_t*>(rows->Value(0).data()), 4), 1u);
  EXPECT_EQ(rows->Value(1), "item 1");
  double price;
  // The DOUBLE comes as 8 raw bytes, copied out with memcpy rather than read through a cast
  // pointer.
  std::memcpy(&price, rows->Value(2).data(), 8);
  EXPECT_EQ(price, 2.5);
  ASSERT_TRUE(rows->FetchRow());
  // Exactly two rows.
  EXPECT_FALSE(rows->FetchRow());
  // The row set is released before the statement it belongs to is closed.
  rows.reset();
  s->StmtClose(select);
  s->Query("DROP TABLE " + table);
}

// ------------------------------------------------------------------ an application's own transport

// Plain TCP through the I/O handler interface.
class SocketIOHandler : public TMyIOHandler {
 public:
  // The last three strings are ignored; inet_pton takes a numeric IPv4 address, so the host must
  // be given as one.
  intptr_t Connect(const std::string& host, int port, const std::string&, const std::string&,
                   const std::string&) override {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    // A failed connect throws; the session passes this exception on unchanged, as the test below
    // checks.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error("handler connect failed");
    Calls.push_back("connect " + host);
    return fd;
  }
  void Disconnect(intptr_t handle) override {
    ::close(static_cast<int>(handle));
    Calls.push_back("disconnect");
  }
  // Loops until the whole count arrived or recv reports end of stream or an error, then returns
  // what it has, possibly short.
  size_t Read(intptr_t handle, uint8_t* buffer, size_t count) override {
    size_t got = 0;
    while (got < count) {
      ssize_t n = ::recv(static_cast<int>(handle), buffer + got, count - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    return got;
  }
  size_t Write(intptr_t handle, const uint8_t* buffer, size_t count) override {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE; an
    // error is reported as 0 bytes written.
    ssize_t n = ::send(static_cast<int>(handle), buffer, count, MSG_NOSIGNAL);
    return n < 0 ? 0 : static_cast<size_t>(n);
  }
  // The timeout is only stored and returned; it is never applied to the socket.
  int GetTimeout(intptr_t) override { return timeout_; }
  void SetTimeout(intptr_t, int seconds) override { timeout_ = seconds; }
  // Any request to start TLS throws.
  void StartTLS(intptr_t) override { throw std::runtime_error("no TLS in this handler"); }
  // The session shows this name in HostInfo, as " via SocketIOHandler".
  std::string ClassName() const override { return "SocketIOHandler"; }
  std::vector<std::string> Calls;

 private:
  int timeout_ = 0;
};

TEST(IOHandlerTransport, SessionRunsOverTheApplicationsTransport) {
  const auto& db = MySqlServer();
  SocketIOHandler handler;
  {
    // The session lives in this block, so leaving it closes the connection and must call
    // Disconnect.
    TMySqlSession s;
    s.SetIOHandler(&handler);
    s.Connect(db.Host, db.User, db.Password, db.Database, db.Port, "", kDefaultFlags);
    EXPECT_EQ(s.HostInfo(), db.Host + " via SocketIOHandler");
    EXPECT_EQ(Scalar(s, "SELECT 'through the handler'"), "through the handler");
  }
  // Exactly one connect and one disconnect, in that order.
  EXPECT_EQ(handler.Calls, (std::vector<std::string>{"connect " + db.Host, "disconnect"}));
  // The handler's own failure passes unchanged (no 2003 in its place).
  TMySqlSession refused;
  refused.SetIOHandler(&handler);
  // Port 1 has no listener, so the handler's connect throws its std::runtime_error.
  EXPECT_THROW(refused.Connect(db.Host, db.User, db.Password, "", 1, "", kDefaultFlags),
               std::runtime_error);
}

// ------------------------------------------------------------------ the facade

TEST(DirectFacade, ClientLibraryConventions) {
  const auto& db = MySqlServer();
  TMySQLAPIDirect api;
  // The facade reports a fixed client version string.
  EXPECT_EQ(api.mysql_get_client_info(), "4.1.3 Direct");
  PMYSQL bad = api.mysql_init(nullptr);
  // With a wrong password mysql_real_connect returns nullptr and the handle keeps the server's
  // error code.
  EXPECT_EQ(api.mysql_real_connect(bad, db.Host, db.User, "wrong", db.Database, db.Port, "",
                                   kFlagFoundRows),
            nullptr);
  EXPECT_EQ(api.mysql_errno(bad), 1045u);
  api.mysql_close(bad);

  PMYSQL m = api.mysql_init(nullptr);
  // The option takes a pointer to an unsigned number of seconds.
  unsigned timeout = 10;
  api.mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  // Success returns the same handle that was passed in.
  ASSERT_EQ(api.mysql_real_connect(m, db.Host, db.User, db.Password, db.Database, db.Port, "",
                                   kFlagFoundRows | kFlagMultiStatements),
            m)
      << api.mysql_error(m);
  api.SetTimeout(m, 0);
  EXPECT_EQ(api.mysql_get_host_info(m), db.Host + " via TCP/IP");
  // mysql_real_query returns 0 on success; the text carries two statements, allowed by
  // kFlagMultiStatements.
  EXPECT_EQ(api.mysql_real_query(m, "SELECT NULL AS n, 'v' AS s; SELECT 2"), 0);
  EXPECT_EQ(api.mysql_field_count(m), 2u);
  PMYSQL_RES r = api.mysql_use_result(m);
  ASSERT_NE(r, nullptr);
  // A second use_result while the first is open gives nullptr and sets the out-of-sync error; the
  // message ends with the session status, here 2.
  EXPECT_EQ(api.mysql_use_result(m), nullptr);
  EXPECT_EQ(api.mysql_errno(m), static_cast<unsigned>(CR_COMMANDS_OUT_OF_SYNC));
  EXPECT_EQ(api.mysql_error(m),
            "Commands out of sync;  You can't run this command now\r\nmysql.status = 2");
  EXPECT_EQ(api.mysql_num_fields(r), 2u);
  EXPECT_EQ(api.FieldInfo(r, 1, false).Name, "s");
  PMYSQL_ROW row = api.mysql_fetch_row(r);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(api.IsNull(r, row, 0));
  EXPECT_EQ(api.ValuePointer(r, row, 1), "v");
  std::vector<unsigned long> lengths;
  api.Lengths(r, row, lengths);
  // The NULL column reports length 0, the 'v' column 1.
  EXPECT_EQ(lengths, (std::vector<unsigned long>{0, 1}));
  char copy[4] = "zzz";
  // Copies one byte into the 3-byte buffer with a terminator and returns the count, 1.
  EXPECT_EQ(api.CopyValue(r, row, 1, copy, 3, true), 1u);
  EXPECT_STREQ(copy, "v");
  // nullptr with errno 0 means the rows ended, not an error.
  EXPECT_EQ(api.mysql_fetch_row(r), nullptr);
  EXPECT_EQ(api.mysql_errno(m), 0u);
  api.mysql_free_result(r);
  EXPECT_TRUE(api.mysql_more_results(m));
  EXPECT_EQ(api.mysql_next_result(m), 0);
  // use_result on the second result and freeing it unread discards its row, so next_result then
  // finds none.
  api.mysql_free_result(api.mysql_use_result(m));  // discards the unread row
  EXPECT_EQ(api.mysql_next_result(m), -1);
  // On failure mysql_real_query returns the server's error code, and mysql_error starts with
  // "\r\n" and the SQL state.
  EXPECT_EQ(api.mysql_real_query(m, "SELEKT"), 1064);
  EXPECT_EQ(api.mysql_error(m).substr(0, 8), "\r\n#42000");
  // A successful ping clears the previous error.
  EXPECT_EQ(api.mysql_ping(m), 0);
  EXPECT_EQ(api.mysql_errno(m), 0u);
  api.mysql_close(m);
}

}  // namespace
}  // namespace zel
