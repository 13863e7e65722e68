// Helpers of the direct-protocol tests: a session connected to the MariaDB test server, table names
// unique per test process, and a scripted fake server on loopback for the wire cases a real server
// cannot be made to produce.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mysql/protocol/session.h"
#include "mysql/wire/auth.h"
#include "mysql/wire/exception.h"
#include "mysql/wire/wire.h"
#include "support/test_services.h"

namespace zel::test {

inline std::string WireTable(const std::string& stem) {
  static std::atomic<int> counter{0};
  return "w_" + stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

inline constexpr uint32_t kDefaultFlags = CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS;

// A session to the test server as the ordinary test account.
inline std::unique_ptr<TMySqlSession> ConnectSession(uint32_t flags = kDefaultFlags,
                                                     int protocol = mpTCP) {
  const auto& db = MySqlServer();
  auto s = std::make_unique<TMySqlSession>();
  s->SetConnectTimeout(10);
  s->SetCommandTimeout(60);
  if (protocol == mpSSL)
    s->SetSsl("", "", db.CaFile, "", "");
  else
    s->SetProtocol(protocol);
  s->Connect(db.Host, db.User, db.Password, db.Database, db.Port,
             protocol == mpPipe ? db.Socket : std::string(), flags);
  return s;
}

// Catches the EMySqlException `expr` raises; fails the test when it raises none.
#define EXPECT_MYSQL_ERROR(expr, code, message)                \
  do {                                                         \
    try {                                                      \
      expr;                                                    \
      ADD_FAILURE() << #expr " raised nothing";                \
    } catch (const ::zel::EMySqlException& e_) {               \
      EXPECT_EQ(e_.ErrorCode, (code));                         \
      EXPECT_EQ(std::string(e_.what()), std::string(message)); \
    }                                                          \
  } while (0)

// ------------------------------------------------------------------ scripted fake server

struct FakePacket {
  uint8_t Sequence = 0;
  ByteVector Payload;
};

// One loopback listener; the script runs on a thread with the first accepted socket.
class FakeServer {
 public:
  using Script = std::function<void(FakeServer&, int fd)>;

  explicit FakeServer(Script script) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, script = std::move(script)] {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      script(*this, fd);
      ::close(fd);
    });
  }
  ~FakeServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    if (thread_.joinable()) thread_.join();
  }
  int Port() const { return port_; }
  // Waits for the script to end (before looking at what it recorded).
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  static void SendRaw(int fd, const ByteVector& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  // A packet's bytes: 3-byte length, sequence number, payload.
  static ByteVector Framed(uint8_t sequence, const ByteVector& payload) {
    ByteVector bytes;
    PutInt24(bytes, static_cast<uint32_t>(payload.size()));
    PutByte(bytes, sequence);
    PutBytes(bytes, ByteSpan(payload));
    return bytes;
  }
  static void SendPacket(int fd, uint8_t sequence, const ByteVector& payload) {
    SendRaw(fd, Framed(sequence, payload));
  }
  static bool ReadExactly(int fd, uint8_t* into, size_t count) {
    size_t got = 0;
    while (got < count) {
      ssize_t n = ::recv(fd, into + got, count - got, 0);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }
  // Reads one plain packet and records it.
  bool ReadPacket(int fd) {
    uint8_t h[4];
    if (!ReadExactly(fd, h, 4)) return false;
    FakePacket p;
    p.Sequence = h[3];
    p.Payload.resize(LoadLittleEndian(h, 3));
    if (!ReadExactly(fd, p.Payload.data(), p.Payload.size())) return false;
    Received.push_back(std::move(p));
    return true;
  }
  // Reads one compressed piece (7-byte header) and records its header and raw bytes.
  bool ReadCompressedPiece(int fd, ByteVector& header, ByteVector& piece) {
    header.resize(7);
    if (!ReadExactly(fd, header.data(), 7)) return false;
    piece.resize(LoadLittleEndian(header.data(), 3));
    return ReadExactly(fd, piece.data(), piece.size());
  }

  std::vector<FakePacket> Received;

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

inline constexpr std::array<uint8_t, 20> kFakeScramble = {'a', 'b', 'c', 'd', 'e', 'f', 'g',
                                                          'h', 'i', 'j', 'k', 'l', 'm', 'n',
                                                          'o', 'p', 'q', 'r', 's', 't'};

// A greeting: protocol `version`, capabilities, and the second scramble part only when `complete`.
inline ByteVector FakeGreeting(uint16_t capabilities, bool complete = true, uint8_t version = 10) {
  ByteVector g;
  PutByte(g, version);
  PutZeroTerminated(g, "5.5.5-fake");
  PutInt32(g, 77);
  PutBytes(g, ByteSpan(kFakeScramble.data(), 8));
  PutByte(g, 0);
  PutInt16(g, capabilities);
  PutByte(g, 8);
  PutInt16(g, 2);
  PutFill(g, 0, 13);
  if (complete) {
    PutBytes(g, ByteSpan(kFakeScramble.data() + 8, 12));
    PutByte(g, 0);
  }
  return g;
}

// A greeting of a server that names its login methods: all 32 capability bits, the full scramble,
// then `method` (none when empty).
inline ByteVector MethodGreeting(uint32_t capabilities, std::string_view version,
                                 std::string_view method) {
  ByteVector g;
  PutByte(g, 10);
  PutZeroTerminated(g, version);
  PutInt32(g, 8);
  PutBytes(g, ByteSpan(kFakeScramble.data(), 8));
  PutByte(g, 0);
  PutInt16(g, static_cast<uint16_t>(capabilities));
  PutByte(g, 8);
  PutInt16(g, 2);
  PutInt16(g, static_cast<uint16_t>(capabilities >> 16));
  PutByte(g, 21);
  PutFill(g, 0, 10);
  PutBytes(g, ByteSpan(kFakeScramble.data() + 8, 12));
  PutByte(g, 0);
  if (!method.empty()) PutZeroTerminated(g, method);
  return g;
}

inline ByteVector OkPayload(uint16_t status = 2) {
  ByteVector ok = {0, 0, 0};
  PutInt16(ok, status);
  PutInt16(ok, 0);
  return ok;
}

// Capabilities of a current server (4.1 protocol, secure connection, long flag, transactions,
// connect with database).
inline constexpr uint16_t kFakeCapabilities = 0xA20C | CLIENT_LONG_FLAG | CLIENT_CONNECT_WITH_DB;

// A session for a fake server: short timeouts.
inline std::unique_ptr<TMySqlSession> NewSession(int connect_timeout = 5) {
  auto s = std::make_unique<TMySqlSession>();
  s->SetConnectTimeout(connect_timeout);
  s->SetCommandTimeout(5);
  return s;
}

inline void ConnectTo(TMySqlSession& s, const FakeServer& server,
                      const std::string& password = "pw", uint32_t flags = kDefaultFlags) {
  s.Connect("127.0.0.1", "me", password, "", server.Port(), "", flags);
}

// The usual opening: greeting, read the response, accept it.
inline void Login(FakeServer& server, int fd, uint16_t capabilities = kFakeCapabilities) {
  FakeServer::SendPacket(fd, 0, FakeGreeting(capabilities));
  server.ReadPacket(fd);
  FakeServer::SendPacket(fd, 2, OkPayload());
}

}  // namespace zel::test
