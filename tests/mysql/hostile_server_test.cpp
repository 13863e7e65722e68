// The session against scripted hostile servers: replies to the login that are no OK packet, error
// packets with code 0 or 65535, a compressed piece that does not inflate, requests for files no
// statement named, results cut off in the middle of the rows, malformed rows read into records,
// packets larger than the login allows, a TLS handshake that fails, a server that never answers the
// statements of the connect, and one without the reset-connection command.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdio>
#include <fstream>

#include "mysql/facade/api_direct.h"
#include "mysql/protocol/result_set.h"
#include "mysql/session/command.h"
#include "mysql/session/connection.h"
#include "mysql/session/my_error.h"
#include "mysql/session/recordset.h"
#include "mysql/wire/local_infile.h"
#include "wire_test_support.h"

namespace zel {
namespace {

using test::ConnectTo;
using test::FakeGreeting;
using test::FakeServer;
using test::Login;
using test::NewSession;
using test::OkPayload;

ByteVector ErrorPayload(uint16_t code, std::string_view text) {
  ByteVector e = {0xFF};
  PutInt16(e, code);
  PutBytes(e, text);
  return e;
}

// One VARCHAR column named c.
ByteVector ColumnDefinition() {
  ByteVector def;
  for (const char* s : {"def", "", "", "", "c", ""}) {
    PutLengthEncoded(def, std::strlen(s));
    PutBytes(def, std::string_view(s));
  }
  PutBytes(def, ByteSpan(ByteVector{12, 8, 0, 10, 0, 0, 0, 253, 0, 0, 0, 0, 0}));
  return def;
}

ByteVector EndOfData(uint16_t status) {
  ByteVector eof = {0xFE, 0, 0};
  PutInt16(eof, status);
  return eof;
}

// A direct-facade session connecting to the fake server; `connected` tells whether the connect
// worked.
PMYSQL FacadeConnect(TMySQLAPI& api, const FakeServer& server, bool& connected) {
  PMYSQL h = api.mysql_init(nullptr);
  connected =
      api.mysql_real_connect(h, "127.0.0.1", "me", "pw", "", static_cast<unsigned>(server.Port()),
                             "", test::kDefaultFlags) != nullptr;
  return h;
}

// A file with something no server may read unasked.
struct SecretFile {
  SecretFile() {
    Path = testing::TempDir() + "zel_secret_" + std::to_string(::getpid()) + ".ini";
    std::ofstream(Path, std::ios::binary) << "[LOCAL]\nSENHA=segredo\n";
  }
  ~SecretFile() { std::remove(Path.c_str()); }
  std::string Path;
};

// ------------------------------------------------------------------ login

TEST(HostileLogin, OnlyAnOkPacketLogsIn) {
  struct Case {
    const char* name;
    ByteVector reply;
    int code;
    const char* message;
  };
  ByteVector switch_request = {0xFE};
  PutZeroTerminated(switch_request, "caching_sha2_password");
  PutBytes(switch_request, std::string_view("0123456789"));
  const Case cases[] = {
      {"error code 0", ErrorPayload(0, ""), CR_UNKNOWN_ERROR,
       "Unknown MySQL error\r\nthe server sent an error without a code or text"},
      {"error code 0 with text", ErrorPayload(0, "go away"), CR_UNKNOWN_ERROR,
       "Unknown MySQL error\r\ngo away"},
      {"access denied", ErrorPayload(1045, "Access denied"), 1045, "\r\nAccess denied"},
      {"auth switch", switch_request, CR_SERVER_HANDSHAKE_ERR,
       "Error in server handshake\r\nthe server asks for the authentication method "
       "'caching_sha2_password', which this client does not have"},
      {"other packet", ByteVector{0x01, 'x'}, CR_SERVER_HANDSHAKE_ERR,
       "Error in server handshake\r\nthe server's reply to the login is not an OK packet"},
      {"empty packet", ByteVector{}, CR_SERVER_HANDSHAKE_ERR,
       "Error in server handshake\r\nthe server's reply to the login is not an OK packet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server([&](FakeServer& srv, int fd) {
      FakeServer::SendPacket(fd, 0, FakeGreeting(test::kFakeCapabilities));
      srv.ReadPacket(fd);
      FakeServer::SendPacket(fd, 2, c.reply);
    });
    auto s = NewSession();
    EXPECT_MYSQL_ERROR(ConnectTo(*s, server), c.code, c.message);
  }
}

TEST(HostileLogin, AfterThePre41RoundOnlyAnOkPacketLogsIn) {
  FakeServer server([](FakeServer& srv, int fd) {
    FakeServer::SendPacket(fd, 0, FakeGreeting(test::kFakeCapabilities));
    srv.ReadPacket(fd);
    FakeServer::SendPacket(fd, 2, ByteVector{0xFE});
    srv.ReadPacket(fd);
    FakeServer::SendPacket(fd, 4, ErrorPayload(0, "no"));
  });
  // Through the facade: a failed connect returns no handle and names the error (on a connection
  // that allows the pre-4.1 method; others refuse it before the round).
  TMySQLAPI& api = MySqlDirectFacade();
  PMYSQL h = api.mysql_init(nullptr);
  const bool secure_auth = false;
  api.mysql_options(h, MYSQL_SECURE_AUTH, &secure_auth);
  const bool connected =
      api.mysql_real_connect(h, "127.0.0.1", "me", "pw", "", static_cast<unsigned>(server.Port()),
                             "", test::kDefaultFlags) != nullptr;
  EXPECT_FALSE(connected);
  EXPECT_EQ(api.mysql_errno(h), static_cast<unsigned>(CR_UNKNOWN_ERROR));
  EXPECT_EQ(api.mysql_error(h), "Unknown MySQL error\r\nno");
  api.mysql_close(h);
}

TEST(HostileLogin, OversizedGreetingIsRefusedBeforeItIsRead) {
  FakeServer server([](FakeServer&, int fd) {
    ByteVector header;
    PutInt24(header, 0x100000);  // 1 MiB: far beyond any greeting
    PutByte(header, 0);
    FakeServer::SendRaw(fd, header);
    FakeServer::SendRaw(fd, ByteVector(100, 'x'));
  });
  auto s = NewSession();
  EXPECT_MYSQL_ERROR(ConnectTo(*s, server), CR_NET_PACKET_TOO_LARGE,
                     "Got packet bigger than 'max_allowed_packet'");
}

TEST(HostileLogin, FailedTlsHandshakeIsAnSslConnectionError) {
  FakeServer server([](FakeServer& srv, int fd) {
    FakeServer::SendPacket(fd, 0, FakeGreeting(test::kFakeCapabilities | CLIENT_SSL));
    srv.ReadPacket(fd);  // the request to start TLS
    FakeServer::SendRaw(fd, ByteVector{'H', 'T', 'T', 'P', '/', '1', '.', '0', ' ', '4', '0', '0',
                                       '\r', '\n', '\r', '\n'});
  });
  auto s = NewSession();
  s->SetSsl("", "", "", "", "");
  try {
    ConnectTo(*s, server);
    ADD_FAILURE() << "connected";
  } catch (const EMySqlException& e) {
    EXPECT_EQ(e.ErrorCode, CR_SSL_CONNECTION_ERROR);
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("SSL connection error\r\n", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("SSL connection error\r\n").size());
    EXPECT_EQ(message.find("SSL_"), std::string::npos) << message;
  }
}

// ------------------------------------------------------------------ error packets and cut-off
// results

TEST(HostileReplies, ErrorPacketWithCodeZeroIsAFailure) {
  FakeServer server([](FakeServer& srv, int fd) {
    Login(srv, fd);
    srv.ReadPacket(fd);
    FakeServer::SendPacket(fd, 1, ErrorPayload(0, "nothing"));
  });
  TMySQLAPI& api = MySqlDirectFacade();
  bool connected = false;
  PMYSQL h = FacadeConnect(api, server, connected);
  ASSERT_TRUE(connected);
  EXPECT_NE(api.mysql_real_query(h, "DELETE FROM t"), 0);
  EXPECT_EQ(api.mysql_errno(h), static_cast<unsigned>(CR_UNKNOWN_ERROR));
  EXPECT_EQ(api.mysql_error(h), "Unknown MySQL error\r\nnothing");
  api.mysql_close(h);
}

// Connects the program's connection component to the fake server.
void ConnectToFake(TMySQLConnection& connection, const FakeServer& server, bool compress = false) {
  connection.Server = "127.0.0.1";
  connection.Username = "me";
  connection.Password = "pw";
  connection.SetProp(prPort, server.Port());
  connection.SetProp(prCompress, compress);
  connection.Connect();
}

// What the program's connection component reports for a statement the fake server answers.
EMyError StatementError(const FakeServer& server, bool compress) {
  TMySQLConnection connection;
  ConnectToFake(connection, server, compress);
  try {
    connection.ExecuteInternal("DELETE FROM t");
  } catch (const EMyError& e) {
    return e;
  }
  ADD_FAILURE() << "the statement raised nothing";
  return EMyError(0, "");
}

// Error codes are unsigned 16-bit numbers on the wire: the highest one stays 65535 all the way up.
TEST(HostileReplies, ErrorPacketWithTheHighestCodeKeepsIt) {
  const auto serve = [](FakeServer& srv, int fd) {
    Login(srv, fd);
    srv.ReadPacket(fd);
    FakeServer::SendPacket(fd, 1, ErrorPayload(65535, "odd"));
  };
  {
    FakeServer server(serve);
    TMySQLAPI& api = MySqlDirectFacade();
    bool connected = false;
    PMYSQL h = FacadeConnect(api, server, connected);
    ASSERT_TRUE(connected);
    EXPECT_NE(api.mysql_real_query(h, "DELETE FROM t"), 0);
    EXPECT_EQ(api.mysql_errno(h), 65535u);
    EXPECT_EQ(api.mysql_error(h), "\r\nodd");
    api.mysql_close(h);
  }
  FakeServer server(serve);
  const EMyError e = StatementError(server, false);
  EXPECT_EQ(e.ErrorCode, 65535);
  EXPECT_NE(std::string(e.what()).find("odd"), std::string::npos) << e.what();
}

// A compressed piece that does not inflate to the length it declares is error 1157 with its text.
TEST(HostileReplies, GarbledCompressedPieceIsReportedWithItsText) {
  const auto serve = [](FakeServer& srv, int fd) {
    Login(srv, fd, test::kFakeCapabilities | CLIENT_COMPRESS);
    ByteVector header, piece;
    srv.ReadCompressedPiece(fd, header, piece);
    ByteVector bad;
    PutInt24(bad, 12);
    PutByte(bad, 1);
    PutInt24(bad, 200);
    PutFill(bad, 0x5A, 12);
    FakeServer::SendRaw(fd, bad);
  };
  {
    FakeServer server(serve);
    auto s = NewSession();
    ConnectTo(*s, server, "pw", test::kDefaultFlags | CLIENT_COMPRESS);
    EXPECT_TRUE(s->ClientFlags() & CLIENT_COMPRESS);
    EXPECT_MYSQL_ERROR(s->Query("select 1"), ER_NET_UNCOMPRESS_ERROR,
                       "\r\nCouldn't uncompress communication packet");
  }
  FakeServer server(serve);
  const EMyError e = StatementError(server, true);
  EXPECT_EQ(e.ErrorCode, ER_NET_UNCOMPRESS_ERROR);
  EXPECT_NE(std::string(e.what()).find("Couldn't uncompress communication packet"),
            std::string::npos)
      << e.what();
}

TEST(HostileReplies, EmptyColumnDefinitionIsMalformed) {
  FakeServer server([](FakeServer& srv, int fd) {
    Login(srv, fd);
    srv.ReadPacket(fd);
    FakeServer::SendPacket(fd, 1, ByteVector{1});
    FakeServer::SendPacket(fd, 2, ByteVector{});
  });
  auto s = NewSession();
  ConnectTo(*s, server);
  EXPECT_MYSQL_ERROR(s->Query("select c"), CR_MALFORMED_PACKET, "Malformed packet");
  EXPECT_FALSE(s->Connected());
}

// Plays: login; a result with one row whose end is `cut` (an error packet or a closed socket) while
// the column end says more results follow; then answers one more command with OK if still open.
struct CutOffServer {
  explicit CutOffServer(bool close_socket)
      : server([close_socket](FakeServer& srv, int fd) {
          Login(srv, fd);
          srv.ReadPacket(fd);
          FakeServer::SendPacket(fd, 1, ByteVector{1});
          FakeServer::SendPacket(fd, 2, ColumnDefinition());
          FakeServer::SendPacket(fd, 3, EndOfData(0x0A));  // more results follow
          FakeServer::SendPacket(fd, 4, ByteVector{2, 'o', 'k'});
          if (close_socket) return;
          FakeServer::SendPacket(fd, 5, ErrorPayload(1317, "Query execution was interrupted"));
          if (srv.ReadPacket(fd)) FakeServer::SendPacket(fd, 1, OkPayload());
        }) {}
  // Connects through the facade, sends the statements and reads the first row.
  void OpenRows(TMySQLAPI& api, PMYSQL& h, PMYSQL_RES& res) {
    bool connected = false;
    h = FacadeConnect(api, server, connected);
    ASSERT_TRUE(connected);
    ASSERT_EQ(api.mysql_real_query(h, "select c; select 2"), 0);
    res = api.mysql_use_result(h);
    ASSERT_NE(res, nullptr);
    EXPECT_NE(api.mysql_fetch_row(res), nullptr);
  }
  FakeServer server;
};

TEST(HostileReplies, RowsCutOffByAnErrorLeaveTheSessionReady) {
  CutOffServer fake(false);
  TMySQLAPI& api = MySqlDirectFacade();
  PMYSQL h = nullptr;
  PMYSQL_RES res = nullptr;
  ASSERT_NO_FATAL_FAILURE(fake.OpenRows(api, h, res));
  EXPECT_EQ(api.mysql_fetch_row(res), nullptr);
  EXPECT_EQ(api.mysql_errno(h), 1317u);
  api.mysql_free_result(res);
  EXPECT_FALSE(api.mysql_more_results(h));
  EXPECT_EQ(api.mysql_real_query(h, "select 3"), 0) << api.mysql_error(h);
  api.mysql_close(h);
}

TEST(HostileReplies, RowsCutOffByAClosedSocketMarkTheSessionLost) {
  for (bool free_unread : {false, true}) {
    SCOPED_TRACE(free_unread ? "rows dropped by free_result" : "rows fetched");
    CutOffServer fake(true);
    TMySQLAPI& api = MySqlDirectFacade();
    PMYSQL h = nullptr;
    PMYSQL_RES res = nullptr;
    ASSERT_NO_FATAL_FAILURE(fake.OpenRows(api, h, res));
    if (!free_unread) {
      EXPECT_EQ(api.mysql_fetch_row(res), nullptr);
      EXPECT_EQ(api.mysql_errno(h), static_cast<unsigned>(CR_SERVER_LOST));
    }
    api.mysql_free_result(res);
    EXPECT_NE(api.mysql_real_query(h, "select 3"), 0);
    EXPECT_EQ(api.mysql_errno(h), static_cast<unsigned>(CR_SERVER_GONE_ERROR));
    EXPECT_TRUE(EMyError(static_cast<int>(api.mysql_errno(h)), "").IsFatalError());
    api.mysql_close(h);
  }
}

TEST(HostileReplies, TruncatedEndOfRowsMarksTheSessionLost) {
  FakeServer server([](FakeServer& srv, int fd) {
    Login(srv, fd);
    srv.ReadPacket(fd);
    FakeServer::SendPacket(fd, 1, ByteVector{1});
    FakeServer::SendPacket(fd, 2, ColumnDefinition());
    FakeServer::SendPacket(fd, 3, EndOfData(0x0A));
    FakeServer::SendPacket(fd, 4,
                           ByteVector{0xFE, '1'});  // an end of rows too short for its status
  });
  auto s = NewSession();
  ConnectTo(*s, server);
  s->Query("select c; select 2");
  auto rows = s->UseResult();
  ASSERT_NE(rows, nullptr);
  EXPECT_MYSQL_ERROR(rows->FetchRow(), CR_MALFORMED_PACKET, "Malformed packet");
  EXPECT_EQ(s->Status(), 0);
  EXPECT_FALSE(s->Connected());
  EXPECT_MYSQL_ERROR(s->Query("select 3"), CR_SERVER_GONE_ERROR, "MySQL server has gone away");
}

// A column definition of `type` named `name`.
ByteVector ColumnDefinition(const char* name, uint8_t type) {
  ByteVector def;
  for (const char* s : {"def", "", "", "", name, ""}) {
    PutLengthEncoded(def, std::strlen(s));
    PutBytes(def, std::string_view(s));
  }
  PutBytes(def, ByteSpan(ByteVector{12, 8, 0, 22, 0, 0, 0, type, 0, 0, 0, 0, 0}));
  return def;
}

// The record set reads the direct mode's row packets straight into its records: a row that is
// malformed anywhere fails as its fetch does (the session lost), even when a value before the
// fault is bad too; a bad value in a well-formed row raises its own error and the session stays.
TEST(HostileReplies, RowsReadIntoRecordsFailAsTheirFetch) {
  const struct {
    const char* name;
    ByteVector row;  // the second row, after a good one; columns DOUBLE d, VARCHAR c
    int code;        // of the error the record set raises; 0: the value error
    const char* text;
  } cases[] = {
      {"value past the end", {3, '1', '.', '5', 9, 'a'}, CR_MALFORMED_PACKET, "Malformed packet"},
      {"a value short", {3, '1', '.', '5'}, CR_MALFORMED_PACKET, "Malformed packet"},
      {"empty packet", {}, CR_MALFORMED_PACKET, "Malformed packet"},
      {"bad value, then past the end", {1, 'x', 9, 'a'}, CR_MALFORMED_PACKET, "Malformed packet"},
      {"length byte 255", {1, '7', 255, 1}, CR_UNKNOWN_ERROR, "Unknown MySQL error"},
      {"bad value only", {1, 'x', 1, 'a'}, 0, "'x' is not a valid floating point value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server([&](FakeServer& srv, int fd) {
      Login(srv, fd);
      srv.ReadPacket(fd);
      FakeServer::SendPacket(fd, 1, ByteVector{2});
      FakeServer::SendPacket(fd, 2, ColumnDefinition("d", MYSQL_TYPE_DOUBLE));
      FakeServer::SendPacket(fd, 3, ColumnDefinition("c", MYSQL_TYPE_VAR_STRING));
      FakeServer::SendPacket(fd, 4, EndOfData(2));
      FakeServer::SendPacket(fd, 5, ByteVector{3, '2', '.', '5', 2, 'o', 'k'});
      FakeServer::SendPacket(fd, 6, c.row);
      FakeServer::SendPacket(fd, 7, EndOfData(2));
      if (srv.ReadPacket(fd)) FakeServer::SendPacket(fd, 1, OkPayload());  // the next statement
    });
    TMySQLConnection connection;
    ConnectToFake(connection, server);
    TMySQLCommand command(connection);
    command.SetSQL("SELECT d, c FROM t");
    TMySQLRecordset rs(command);
    rs.FetchAll = true;
    try {
      rs.Open();
      ADD_FAILURE() << "the rows were read whole";
    } catch (const EMyError& e) {
      EXPECT_EQ(c.code, e.ErrorCode) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    } catch (const Exception& e) {
      EXPECT_EQ(c.code, 0) << e.what();
      EXPECT_EQ(std::string(e.what()), c.text);
    }
    // A malformed row loses the session; after a bad value it is ready for the next statement.
    if (c.code == 0)
      EXPECT_NO_THROW(connection.ExecuteInternal("DELETE FROM t"));
    else
      EXPECT_ANY_THROW(connection.ExecuteInternal("DELETE FROM t"));
  }
}

// ------------------------------------------------------------------ LOAD DATA LOCAL

TEST(HostileLocalFile, FileTheStatementDidNotNameIsNeverSent) {
  SecretFile secret;
  FakeServer server([&](FakeServer& srv, int fd) {
    Login(srv, fd);
    srv.ReadPacket(fd);
    ByteVector request = {0xFB};
    PutBytes(request, secret.Path);
    FakeServer::SendPacket(fd, 1, request);
    srv.ReadPacket(fd);  // what the client sends as the file
    FakeServer::SendPacket(fd, 3, OkPayload());
    if (srv.ReadPacket(fd)) FakeServer::SendPacket(fd, 1, OkPayload());  // ping
  });
  auto s = NewSession();
  ConnectTo(*s, server);
  EXPECT_MYSQL_ERROR(s->Query("SELECT 1"), CR_UNKNOWN_ERROR,
                     "Unknown MySQL error\r\nLOAD DATA LOCAL: the server asked for the file '" +
                         secret.Path +
                         "', which the statement sent does not name; no file was sent");
  s->Ping();  // still in step
  server.Join();
  ASSERT_EQ(server.Received.size(), 4u);
  EXPECT_EQ(server.Received[2].Sequence, 2);
  EXPECT_TRUE(server.Received[2].Payload.empty());
}

TEST(HostileLocalFile, TheNamedFileIsSentOnce) {
  SecretFile file;
  FakeServer server([&](FakeServer& srv, int fd) {
    Login(srv, fd);
    for (int round = 0; round < 2; ++round) {
      srv.ReadPacket(fd);
      ByteVector request = {0xFB};
      PutBytes(request, file.Path);
      FakeServer::SendPacket(fd, 1, request);
      srv.ReadPacket(fd);
      uint8_t sequence = 3;
      if (!srv.Received.back().Payload.empty()) {
        srv.ReadPacket(fd);  // the end of the file
        ++sequence;
      }
      FakeServer::SendPacket(fd, sequence, ByteVector{0, 1, 0, 2, 0, 0, 0});
    }
  });
  auto s = NewSession();
  ConnectTo(*s, server);
  s->Query("LOAD DATA LOCAL INFILE '" + file.Path + "' INTO TABLE t");
  EXPECT_EQ(s->AffectedRows(), 1);
  // The same request again, now in reply to a statement that names no file.
  EXPECT_THROW(s->Query("SELECT 1"), EMySqlException);
  server.Join();
  ASSERT_EQ(server.Received.size(), 6u);
  const std::string sent(server.Received[2].Payload.begin(), server.Received[2].Payload.end());
  EXPECT_EQ(sent, "[LOCAL]\nSENHA=segredo\n");
  EXPECT_TRUE(server.Received[3].Payload.empty());
  EXPECT_TRUE(server.Received[5].Payload.empty());
}

TEST(LocalInfileNames, StatementsThatNameALocalFile) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"LOAD DATA LOCAL INFILE '/tmp/a.txt' INTO TABLE t", {"/tmp/a.txt"}},
      {"  load data low_priority local infile \"b.csv\" into table t", {"b.csv"}},
      {"LOAD XML CONCURRENT LOCAL INFILE 'c.xml' INTO TABLE t", {"c.xml"}},
      {"/* lead */ LOAD DATA LOCAL INFILE 'd' INTO TABLE t; SELECT 1", {"d"}},
      {"SELECT 1; LOAD DATA LOCAL INFILE 'e' INTO TABLE t", {"e"}},
      {"LOAD DATA LOCAL INFILE 'C:\\\\dir\\\\f.txt' INTO TABLE t",
       {"C:\\dir\\f.txt", "C:\\\\dir\\\\f.txt"}},
      {"LOAD DATA LOCAL INFILE 'it''s' INTO TABLE t", {"it's"}},
      {"LoAd DaTa LoCaL\tInFiLe 'g' INTO TABLE t", {"g"}},
      {"LOAD DATA INFILE '/etc/passwd' INTO TABLE t", {}},
      {"SELECT 'LOAD DATA LOCAL INFILE ''x'''", {}},
      {"SELECT 1 -- LOAD DATA LOCAL INFILE 'y'", {}},
      {"SELECT 1 # ; LOAD DATA LOCAL INFILE 'y'", {}},
      {"SELECT 1 /* ; LOAD DATA LOCAL INFILE 'y' */", {}},
      {"INSERT INTO t VALUES ('; LOAD DATA LOCAL INFILE ''z'' INTO TABLE t')", {}},
      {"LOAD DATA LOCAL INFILE 'unterminated", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LocalInfileNames(c.text), c.names);
  }
}

// ------------------------------------------------------------------ connect-time statements

TEST(HostileConnect, StatementsOfTheConnectRunWithTheConnectionTimeout) {
  bool client_gave_up = false;
  FakeServer server([&](FakeServer& srv, int fd) {
    Login(srv, fd);
    srv.ReadPacket(fd);  // SET NAMES: never answered
    timeval limit{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    uint8_t byte;
    ssize_t n;
    while ((n = ::recv(fd, &byte, 1, 0)) > 0) {
    }
    client_gave_up = n == 0;
  });
  TMySQLConnection connection;
  connection.Server = "127.0.0.1";
  connection.Username = "me";
  connection.Password = "pw";
  connection.SetProp(prPort, server.Port());
  connection.SetProp(prConnectionTimeout, 1);
  connection.SetProp(prCharset, "latin1");
  try {
    connection.Connect();
    ADD_FAILURE() << "connected";
  } catch (const EMyError& e) {
    EXPECT_TRUE(e.IsFatalError()) << e.ErrorCode << " " << e.what();
  }
  EXPECT_FALSE(connection.Connected());
  server.Join();
  EXPECT_TRUE(client_gave_up);
}

// ------------------------------------------------------------------ session reset

// A server without the reset-connection command: the session says it cannot be reset (its pool
// then discards it) instead of raising or going on as if it were clean.
TEST(HostileReset, AServerWithoutTheResetCommandLeavesTheSessionToBeDiscarded) {
  FakeServer server([](FakeServer& srv, int fd) {
    Login(srv, fd);
    srv.ReadPacket(fd);
    FakeServer::SendPacket(fd, 1, ErrorPayload(1047, "Unknown command"));
    srv.ReadPacket(fd);  // the quit of the close, if any
  });
  TMySQLConnection connection;
  ConnectToFake(connection, server);
  EXPECT_FALSE(connection.ResetSession());
  connection.Disconnect();
  server.Join();
  ASSERT_GE(server.Received.size(), 3u);  // login reply, the reset, the quit
  EXPECT_EQ(server.Received[1].Payload, ByteVector{31});
}

}  // namespace
}  // namespace zel
