// Handshake and reply cases a real server cannot be made to produce, played by a scripted server on
// loopback: wrong sequence numbers, short greeting, protocol 9, the 0xFE and 24-byte second
// requests, a close in the middle of a packet, a greeting that never comes, and malformed rows.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>

#include "mysql/protocol/result_set.h"
#include "mysql/wire/auth.h"
#include "wire_test_support.h"

namespace zel {
namespace {

using test::FakeGreeting;
using test::FakeServer;
using test::OkPayload;

using test::ConnectTo;
using test::Login;
using test::NewSession;

// The greeting goes out with sequence number 1 where the client expects 0, so the header check
// rejects it before the greeting's body is parsed, and the message names both numbers.
TEST(FakeServerHandshake, GreetingWithWrongSequenceNumber) {
  FakeServer server([](FakeServer&, int fd) {
    FakeServer::SendPacket(fd, 1, FakeGreeting(test::kFakeCapabilities));
  });
  auto s = NewSession();
  EXPECT_MYSQL_ERROR(ConnectTo(*s, server), ER_NET_PACKETS_OUT_OF_ORDER,
                     "\r\nReceiveHeader: Net packets out of order: received[1], expected[0]");
}

TEST(FakeServerHandshake, ProtocolNineIsRefused) {
  FakeServer server(
      [](FakeServer&, int fd) { FakeServer::SendPacket(fd, 0, FakeGreeting(0, true, 9)); });
  // The expected message shows that the greeting carries protocol version 9 while the client
  // speaks 10.
  auto s = NewSession();
  EXPECT_MYSQL_ERROR(ConnectTo(*s, server), CR_VERSION_ERROR,
                     "Protocol mismatch. Server Version = 9 Client Version = 10");
}

TEST(FakeServerHandshake, ShortGreetingSendsEightLettersX) {
  FakeServer server([](FakeServer& srv, int fd) {
    // Passing false makes the greeting short, yet the login still succeeds, with the version and
    // thread id read from it.
    FakeServer::SendPacket(fd, 0, FakeGreeting(test::kFakeCapabilities, false));
    srv.ReadPacket(fd);
    FakeServer::SendPacket(fd, 2, OkPayload());
    srv.ReadPacket(fd);  // quit
  });
  auto s = NewSession();
  ConnectTo(*s, server);
  EXPECT_EQ(s->ServerVersion(), "5.5.5-fake");
  EXPECT_EQ(s->ThreadId(), 77u);
  s->Close();
  server.Join();
  ASSERT_EQ(server.Received.size(), 2u);
  const ByteVector& response = server.Received[0].Payload;
  // The login reply answers the greeting (sequence 0) and so goes out as sequence 1.
  EXPECT_EQ(server.Received[0].Sequence, 1);
  ByteVector expected = {'m', 'e', 0,   'x', 'x', 'x', 'x',
                         'x', 'x', 'x', 'x', 0,   0};  // no database: one zero
  // Past the first 32 bytes of the login come the user "me" with its zero, the eight 'x' bytes and
  // their zero, then the database field.
  EXPECT_EQ(ByteVector(response.begin() + 32, response.end()), expected);
  EXPECT_EQ(server.Received[1].Payload, ByteVector{1});  // quit
}

TEST(FakeServerHandshake, SingleByteFEAsksForThePre41Token) {
  FakeServer server([](FakeServer& srv, int fd) {
    // The exchange runs greeting 0, login 1, the lone 0xFE 2, the client's pre-4.1 token 3, OK 4.
    FakeServer::SendPacket(fd, 0, FakeGreeting(test::kFakeCapabilities));
    srv.ReadPacket(fd);
    FakeServer::SendPacket(fd, 2, ByteVector{0xFE});
    srv.ReadPacket(fd);
    FakeServer::SendPacket(fd, 4, OkPayload());
  });
  auto s = NewSession();
  s->SetAllowOldPassword(true);  // a connection whose settings allow the pre-4.1 method
  ConnectTo(*s, server, "old pass");
  server.Join();
  ASSERT_EQ(server.Received.size(), 2u);
  EXPECT_EQ(server.Received[1].Sequence, 3);
  // The token is scrambled with only the first 8 bytes of the greeting's scramble, and it is sent
  // zero-terminated.
  std::string token = ScrambleOld("old pass", ByteSpan(test::kFakeScramble.data(), 8));
  ByteVector expected(token.begin(), token.end());
  expected.push_back(0);
  EXPECT_EQ(server.Received[1].Payload, expected);
}

TEST(FakeServerHandshake, TwentyFourByteSecondChallenge) {
  // Both branches use the same 24-byte second challenge: with a leading '*' the client must send
  // the pre-4.1 token, without it the 20-byte reply below.
  for (bool star : {true, false}) {
    ByteVector challenge(24);
    // This fills the challenge with the letters 'A' through 'X'; in the star case byte 0 then
    // becomes '*'.
    for (size_t i = 0; i < 24; ++i) challenge[i] = static_cast<uint8_t>('A' + i);
    if (star) challenge[0] = '*';
    FakeServer server([&](FakeServer& srv, int fd) {
      FakeServer::SendPacket(fd, 0, FakeGreeting(test::kFakeCapabilities));
      srv.ReadPacket(fd);
      FakeServer::SendPacket(fd, 2, challenge);
      srv.ReadPacket(fd);
      FakeServer::SendPacket(fd, 4, OkPayload());
    });
    auto s = NewSession();
    s->SetAllowOldPassword(star);  // the "*" form asks for the pre-4.1 method
    ConnectTo(*s, server, "p w");
    server.Join();
    ASSERT_EQ(server.Received.size(), 2u);
    const ByteVector& reply = server.Received[1].Payload;
    if (star) {
      // The pre-4.1 token is built from challenge bytes 4..11, the 8 bytes after the 4-byte head.
      std::string token = ScrambleOld("p w", ByteSpan(challenge.data() + 4, 8));
      ByteVector expected(token.begin(), token.end());
      expected.push_back(0);
      EXPECT_EQ(reply, expected);
    } else {
      // reply = (challenge[4..23] XOR SHA1(challenge[0..3] + s1)) XOR s1, s1 = SHA1("pw").
      Sha1Digest s1 = Sha1(AsBytes("pw"));
      ByteVector salted(challenge.begin(), challenge.begin() + 4);
      salted.insert(salted.end(), s1.begin(), s1.end());
      Sha1Digest t = Sha1(salted);
      ByteVector expected(20);
      for (size_t i = 0; i < 20; ++i) expected[i] = challenge[4 + i] ^ t[i] ^ s1[i];
      EXPECT_EQ(reply, expected);
    }
  }
}

TEST(FakeServerHandshake, GreetingThatNeverComesTimesOut) {
  FakeServer server([](FakeServer&, int fd) {
    uint8_t byte;
    ::recv(fd, &byte, 1, 0);  // wait until the client gives up
  });
  auto s = NewSession(1);
  // The second line of the expected message is the read-timeout text of the transport.
  EXPECT_MYSQL_ERROR(ConnectTo(*s, server), CR_SERVER_LOST,
                     "Lost connection to MySQL server during query\r\n"
                     "Socket error on read. WSAGetLastError return 10060($274C)");
}

TEST(FakeServerHandshake, TruncatedGreetingIsMalformed) {
  FakeServer server([](FakeServer&, int fd) {
    ByteVector g = FakeGreeting(test::kFakeCapabilities);
    // Cut at 14 bytes, the greeting ends before all its fixed fields, and the client must report
    // it as malformed rather than read past the payload.
    g.resize(14);  // inside the thread id
    FakeServer::SendPacket(fd, 0, g);
  });
  auto s = NewSession();
  EXPECT_MYSQL_ERROR(ConnectTo(*s, server), CR_MALFORMED_PACKET, "Malformed packet");
}

TEST(FakeServerReplies, CloseInTheMiddleOfAPacket) {
  FakeServer server([](FakeServer& srv, int fd) {
    Login(srv, fd);
    srv.ReadPacket(fd);  // the query
    // The header announces a 100-byte payload with sequence 1, but only 3 bytes follow before the
    // server's handler returns.
    ByteVector partial = {100, 0, 0, 1, 'a', 'b', 'c'};
    FakeServer::SendRaw(fd, partial);
  });
  auto s = NewSession();
  ConnectTo(*s, server);
  EXPECT_MYSQL_ERROR(s->Query("select 1"), CR_SERVER_LOST,
                     "Lost connection to MySQL server during query");
}

TEST(FakeServerReplies, RowValueReachingPastThePacketIsMalformed) {
  FakeServer server([](FakeServer& srv, int fd) {
    Login(srv, fd);
    srv.ReadPacket(fd);
    // A column count of 1 comes first, then one VARCHAR column definition named c, then the end of
    // the definitions.
    FakeServer::SendPacket(fd, 1, ByteVector{1});
    ByteVector def;
    for (const char* s : {"def", "", "", "", "c", ""}) {
      PutLengthEncoded(def, std::strlen(s));
      PutBytes(def, std::string_view(s));
    }
    PutBytes(def, ByteSpan(ByteVector{12, 8, 0, 10, 0, 0, 0, 253, 0, 0, 0, 0, 0}));
    FakeServer::SendPacket(fd, 2, def);
    // This is the end-of-definitions packet, with warnings 0 and status 2.
    FakeServer::SendPacket(fd, 3, ByteVector{254, 0, 0, 2, 0});
    // The first row holds one value, "ok", with length byte 2, and fetches normally.
    FakeServer::SendPacket(fd, 4, ByteVector{2, 'o', 'k'});
    // In the second row the length byte 200 runs past the two bytes that follow, so only the
    // second FetchRow fails.
    FakeServer::SendPacket(fd, 5, ByteVector{200, 'x', 'y'});
  });
  auto s = NewSession();
  ConnectTo(*s, server);
  s->Query("select c");
  ASSERT_EQ(s->PendingFields().size(), 1u);
  auto rows = s->UseResult();
  ASSERT_TRUE(rows->FetchRow());
  EXPECT_EQ(rows->Value(0), "ok");
  EXPECT_MYSQL_ERROR(rows->FetchRow(), CR_MALFORMED_PACKET, "Malformed packet");
}

TEST(FakeServerReplies, MoreColumnDefinitionsThanAnnouncedIsMalformed) {
  FakeServer server([](FakeServer& srv, int fd) {
    Login(srv, fd);
    srv.ReadPacket(fd);
    FakeServer::SendPacket(fd, 1, ByteVector{1});
    ByteVector def;
    // These are six empty length-encoded strings, so each definition names nothing.
    for (int i = 0; i < 6; ++i) PutLengthEncoded(def, 0);
    PutBytes(def, ByteSpan(ByteVector{12, 8, 0, 10, 0, 0, 0, 253, 0, 0, 0, 0, 0}));
    // One column is announced, yet 198 definitions follow (sequences 2 to 199), so the query must
    // fail as malformed instead of reading them all.
    for (uint8_t seq = 2; seq < 200; ++seq) FakeServer::SendPacket(fd, seq, def);
  });
  auto s = NewSession();
  ConnectTo(*s, server);
  EXPECT_MYSQL_ERROR(s->Query("select c"), CR_MALFORMED_PACKET, "Malformed packet");
}

}  // namespace
}  // namespace zel
