// Hostile peers a real server cannot play, against the direct mode's connect: a self-signed
// certificate made for another name, a greeting that strips the TLS capability, a greeting and a
// TLS handshake dripped a byte at a time, an encrypted client key, and the liveness probe's
// connection. Each case is bounded by a one-second connect timeout.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "login_sha256_peer.h"
#include "mysql/protocol/session.h"
#include "mysql/transport/vio_tls.h"
#include "mysql/wire/exception.h"
#include "wire_test_support.h"

namespace zel {
namespace {

using test::FakeServer;
using test::PeerKeys;
using test::Sha256Peer;
using test::Sha256PeerScript;
using Clock = std::chrono::steady_clock;

constexpr const char* kHostilePassword = "Segredo#8";

struct Outcome {
  int error = 0;
  std::string message;
  double seconds = 0;
};

// Connects `s` to 127.0.0.1 (or `host`) at `port` and reports how it ended.
Outcome Connect(TMySqlSession& s, int port, const std::string& host = "127.0.0.1") {
  Outcome out;
  const auto start = Clock::now();
  try {
    s.Connect(host, "me", kHostilePassword, "", port, "", test::kDefaultFlags);
  } catch (const EMySqlException& e) {
    out.error = e.ErrorCode;
    out.message = e.what();
  }
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return out;
}

std::string PeerFingerprint() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  X509_digest(PeerKeys::Get().Certificate, EVP_sha256(), digest, &size);
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < size; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// A self-signed certificate for 127.0.0.1: refused when it is not trusted or the name differs;
// accepted when trusted for the name connected to, or pinned. Only an accepted server gets the
// password in clear.
TEST(HostileTlsPeer, CertificateMustBeTrustedForTheNameOrPinned) {
  // The peer may write to a client that already hung up.
  std::signal(SIGPIPE, SIG_IGN);
  struct Case {
    const char* name;
    std::string host;
    std::string ca;
    std::string pin;
    bool verify;
    int error;
  };
  const std::string peer_ca = PeerKeys::Get().CertificateFile;
  const Case cases[] = {
      {"SystemStoreDoesNotKnowIt", "127.0.0.1", "", "", true, CR_SSL_CONNECTION_ERROR},
      {"TrustedButForAnotherName", "localhost", peer_ca, "", true, CR_SSL_CONNECTION_ERROR},
      {"TrustedForTheAddress", "127.0.0.1", peer_ca, "", true, 0},
      {"Pinned", "localhost", "", PeerFingerprint(), true, 0},
      {"PinnedWithColonsInCapitals", "localhost", "", "", true, 0},
      {"WrongPin", "127.0.0.1", peer_ca, std::string(64, 'a'), true, CR_SSL_CONNECTION_ERROR},
      // Verification turned off: TLS still runs, but the password is not sent in clear.
      {"NotVerified", "127.0.0.1", "", "", false, CR_SERVER_HANDSHAKE_ERR},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "PinnedWithColonsInCapitals") {
      for (size_t i = 0; i < 64; i += 2) {
        c.pin += static_cast<char>(std::toupper(PeerFingerprint()[i]));
        c.pin += static_cast<char>(std::toupper(PeerFingerprint()[i + 1]));
        if (i < 62) c.pin += ':';
      }
    }
    Sha256Peer peer(Sha256PeerScript{kHostilePassword, false, true, false, true});
    auto s = test::NewSession(1);
    s->SetSsl("", "", c.ca, "", "");
    s->SetTlsVerify(c.verify);
    s->SetTlsFingerprint(c.pin);
    const Outcome out = Connect(*s, peer.Port(), c.host);
    s.reset();  // closes the connection: the peer's script ends
    EXPECT_EQ(out.error, c.error) << out.message;
    EXPECT_EQ(peer.Log().PasswordInClear, c.error == 0);
    EXPECT_EQ(peer.Log().Accepted, c.error == 0);
    if (c.error == CR_SSL_CONNECTION_ERROR && c.pin.empty()) {
      EXPECT_NE(out.message.find("certificate"), std::string::npos) << out.message;
    }
  }
}

// A greeting without the TLS capability when TLS was asked for: an error, and not a byte sent.
TEST(HostileTlsPeer, StrippedTlsCapabilityFailsBeforeAnythingIsSent) {
  FakeServer server([](FakeServer& self, int fd) {
    FakeServer::SendPacket(fd, 0, test::FakeGreeting(test::kFakeCapabilities));
    self.ReadPacket(fd);  // ends when the client closes
  });
  auto s = test::NewSession(1);
  s->SetSsl("", "", PeerKeys::Get().CertificateFile, "", "");
  const Outcome out = Connect(*s, server.Port());
  EXPECT_EQ(out.error, CR_SSL_CONNECTION_ERROR) << out.message;
  EXPECT_NE(out.message.find("does not offer"), std::string::npos) << out.message;
  s->Close();
  s.reset();
  server.Join();
  EXPECT_TRUE(server.Received.empty());
}

// Sends `bytes` one at a time, `pause` apart, until done or the client went away.
void Drip(int fd, const ByteVector& bytes, std::chrono::milliseconds pause) {
  for (uint8_t b : bytes) {
    if (::send(fd, &b, 1, MSG_NOSIGNAL) != 1) return;
    std::this_thread::sleep_for(pause);
  }
}

// A peer that paces its bytes below the timeout still meets one deadline for the whole login.
TEST(HostileSlowPeer, DrippedGreetingOrTlsHandshakeEndsAtTheConnectTimeout) {
  constexpr auto kPause = std::chrono::milliseconds(300);
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "TLS handshake" : "greeting");
    FakeServer server([&](FakeServer& self, int fd) {
      if (!tls)
        return Drip(fd, FakeServer::Framed(0, test::FakeGreeting(test::kFakeCapabilities)), kPause);
      FakeServer::SendPacket(fd, 0, test::FakeGreeting(test::kFakeCapabilities | CLIENT_SSL));
      if (!self.ReadPacket(fd)) return;
      // The start of a TLS server hello, never finished.
      ByteVector hello = {0x16, 0x03, 0x03, 0x00, 0x5a, 0x02, 0x00, 0x00, 0x56, 0x03, 0x03};
      hello.resize(40, 0x11);
      Drip(fd, hello, kPause);
    });
    auto s = test::NewSession(1);
    if (tls) s->SetSsl("", "", PeerKeys::Get().CertificateFile, "", "");
    const Outcome out = Connect(*s, server.Port());
    EXPECT_EQ(out.error, tls ? CR_SSL_CONNECTION_ERROR : CR_SERVER_LOST) << out.message;
    EXPECT_NE(out.message.find("10060"), std::string::npos) << out.message;
    EXPECT_LT(out.seconds, 2.5);
    s.reset();
  }
}

// An encrypted client key is refused at once with a message naming it; no pass phrase is asked.
TEST(HostileTlsPeer, EncryptedClientKeyIsRefusedWithoutAPrompt) {
  const std::string path = "/tmp/zel-encrypted-key-" + std::to_string(::getpid()) + ".pem";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  char phrase[] = "frase secreta";
  PEM_write_PrivateKey(f, PeerKeys::Get().Key, EVP_aes_256_cbc(),
                       reinterpret_cast<unsigned char*>(phrase), sizeof phrase - 1, nullptr,
                       nullptr);
  std::fclose(f);
  Sha256Peer peer(Sha256PeerScript{kHostilePassword, false, true});
  auto s = test::NewSession(1);
  s->SetSsl(path, PeerKeys::Get().CertificateFile, PeerKeys::Get().CertificateFile, "", "");
  const Outcome out = Connect(*s, peer.Port());
  s.reset();
  std::remove(path.c_str());
  EXPECT_EQ(out.error, CR_SSL_CONNECTION_ERROR) << out.message;
  EXPECT_NE(out.message.find(path), std::string::npos) << out.message;
  EXPECT_NE(out.message.find("pass phrase"), std::string::npos) << out.message;
  EXPECT_FALSE(peer.Log().Accepted);
}

// The liveness probe of the client-library mode reads the greeting and closes: no login.
TEST(LivenessProbe, ReadsOnlyTheGreeting) {
  FakeServer server([](FakeServer& self, int fd) {
    FakeServer::SendPacket(fd, 0, test::FakeGreeting(test::kFakeCapabilities));
    self.ReadPacket(fd);  // ends when the probe closes
  });
  EXPECT_TRUE(TMySqlSession::ServerGreets("127.0.0.1", server.Port(), mpTCP, ""));
  server.Join();
  EXPECT_TRUE(server.Received.empty());
}

}  // namespace
}  // namespace zel
