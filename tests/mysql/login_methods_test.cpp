// The login methods as pure functions (the table, the greeting's method name, the response with a
// method name, the ed25519 signature checked by OpenSSL's own Ed25519 verification) and the
// switch requests of a scripted server that no real server sends: an unknown method, a method
// that would take the password in clear, and a login that never ends.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "mysql/wire/auth.h"
#include "mysql/wire/auth_ed25519.h"
#include "mysql/wire/greeting.h"
#include "mysql/wire/login_methods.h"
#include "wire_test_support.h"

namespace zel {
namespace {

using test::FakeServer;

// A greeting of a server that names its login method (upper capabilities with CLIENT_PLUGIN_AUTH).
ByteVector NamedMethodGreeting(const std::string& method) {
  ByteVector g = test::FakeGreeting(test::kFakeCapabilities);
  // The upper capability half sits in the first two of the 13 reserved bytes.
  const size_t upper = 1 + std::string("5.5.5-fake").size() + 1 + 4 + 8 + 1 + 2 + 1 + 2;
  g[upper] = static_cast<uint8_t>(CLIENT_PLUGIN_AUTH >> 16);
  PutZeroTerminated(g, method);
  return g;
}

TEST(LoginMethodTable, NamesMatchExactly) {
  for (const char* name : {"mysql_native_password", "mysql_old_password", "mysql_clear_password",
                           "client_ed25519", "caching_sha2_password", "sha256_password"}) {
    const LoginMethod* m = FindLoginMethod(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->Name, name);
  }
  for (const char* name : {"", "MYSQL_NATIVE_PASSWORD", "mysql_native_password ", "ed25519",
                           "caching_sha2_password\x01", "dialog"})
    EXPECT_EQ(FindLoginMethod(name), nullptr) << name;
  EXPECT_EQ(NativeLoginMethod().Name, "mysql_native_password");
}

TEST(LoginMethodTable, GreetingNamesItsMethodAndItsUpperCapabilities) {
  const ServerGreeting g = ParseGreeting(NamedMethodGreeting("caching_sha2_password"));
  EXPECT_EQ(g.LoginMethod, "caching_sha2_password");
  EXPECT_EQ(g.ExtendedCapabilities, CLIENT_PLUGIN_AUTH >> 16);
  EXPECT_TRUE(g.ScrambleComplete);
  // Without the capability the bytes after the scramble are not read as a name.
  EXPECT_EQ(ParseGreeting(test::FakeGreeting(test::kFakeCapabilities)).LoginMethod, "");
  // A name is kept to its bound.
  EXPECT_EQ(ParseGreeting(NamedMethodGreeting(std::string(500, 'n'))).LoginMethod.size(),
            kMaxLoginMethodName);
  // Cut anywhere, the greeting parses or is malformed, never an overread (ASan watches).
  const ByteVector whole = NamedMethodGreeting("client_ed25519");
  for (size_t n = 0; n < whole.size(); ++n) {
    try {
      ParseGreeting(ByteSpan(whole.data(), n));
    } catch (const EMySqlException& e) {
      EXPECT_EQ(e.ErrorCode, CR_MALFORMED_PACKET);
    }
  }
}

TEST(LoginMethodTable, ResponseCarriesTheAnswerTheDatabaseAndTheMethodName) {
  HandshakeInput in;
  in.ServerCapabilities = test::kFakeCapabilities;
  in.ClientFlags = NegotiateClientFlags(CLIENT_FOUND_ROWS, 0,
                                        test::kFakeCapabilities | CLIENT_PLUGIN_AUTH, false);
  ASSERT_TRUE(in.ClientFlags & CLIENT_PLUGIN_AUTH);
  in.User = "me";
  in.Database = "db";
  in.LoginMethod = "client_ed25519";
  in.LoginAnswer = {1, 2, 3};
  const ByteVector payload = BuildHandshakeResponse(in).Payload;
  const ByteVector tail(payload.begin() + 32, payload.end());
  ByteVector expected = {'m', 'e', 0, 3, 1, 2, 3, 'd', 'b', 0};
  PutZeroTerminated(expected, "client_ed25519");
  EXPECT_EQ(tail, expected);
  // Not offered by the server: not requested.
  EXPECT_FALSE(NegotiateClientFlags(0, 0, test::kFakeCapabilities, false) & CLIENT_PLUGIN_AUTH);
  in.LoginAnswer.assign(256, 7);
  EXPECT_THROW(BuildHandshakeResponse(in), EMySqlException);
}

TEST(LoginMethodTable, SwitchRequestParses) {
  ByteVector request = {0xFE};
  PutZeroTerminated(request, "client_ed25519");
  PutFill(request, 9, 32);
  const AuthSwitchRequest r = ParseAuthSwitchRequest(request);
  EXPECT_EQ(r.Method, "client_ed25519");
  EXPECT_EQ(r.Challenge, ByteVector(32, 9));
  EXPECT_THROW(ParseAuthSwitchRequest(ByteVector{0x00, 'x'}), EMySqlException);
  EXPECT_EQ(ParseAuthSwitchRequest(ByteVector{0xFE}).Method, "");
}

TEST(Ed25519Login, SignatureVerifiesWithOpenSslUnderTheServersPublicKey) {
  // The public key MariaDB stores for the password "foo" (its PASSWORD() under ed25519).
  const Ed25519PublicKey key = Ed25519PublicKeyOf("foo");
  unsigned char text[64] = {};
  EVP_EncodeBlock(text, key.data(), static_cast<int>(key.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text)),
            "vubFBzIrapbfHct1/J72dnUryz5VS7lA6XHH8sIx4TI=");

  ByteVector message(kEd25519MessageSize);
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i * 7 + 1);
  LoginState state;
  state.Password = "foo";
  state.Challenge = message;
  const ByteVector signature = Ed25519Answer(state);
  ASSERT_EQ(signature.size(), 64u);

  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size());
  ASSERT_NE(pkey, nullptr);
  auto verifies = [&](const ByteVector& sig, const ByteVector& msg) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
                    EVP_DigestVerify(ctx, sig.data(), sig.size(), msg.data(), msg.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
  };
  EXPECT_TRUE(verifies(signature, message));
  ByteVector other = message;
  other[0] ^= 1;
  EXPECT_FALSE(verifies(signature, other));
  state.Password = "fop";
  EXPECT_FALSE(verifies(Ed25519Answer(state), message));
  EVP_PKEY_free(pkey);

  // The message is exactly 32 bytes.
  state.Challenge.resize(33);
  EXPECT_THROW(Ed25519Answer(state), EMySqlException);
  state.Challenge.resize(31);
  EXPECT_THROW(Ed25519Answer(state), EMySqlException);
}

// --- a scripted server's switch requests

struct SwitchCase {
  const char* name;
  std::vector<ByteVector> replies;  // sent one after the other, each after reading one packet
  const char* detail;               // part of the 2012 error's text
};

TEST(LoginSwitchRequests, RefusedWithTheReason) {
  auto switch_to = [](const std::string& method, size_t challenge) {
    ByteVector r = {0xFE};
    PutZeroTerminated(r, method);
    PutFill(r, 'c', challenge);
    return r;
  };
  const std::vector<SwitchCase> cases = {
      {"UnknownMethod", {switch_to("dialog\r\nX", 20)}, "method 'dialogX'"},
      {"ClearPasswordOutsideTls",
       {switch_to("mysql_clear_password", 0)},
       "only over TLS that verified the server's certificate"},
      {"SwitchToThePreFourOneMethod",
       {switch_to("mysql_old_password", 8)},
       "pre-4.1 password method"},
      {"SwitchesWithoutEnd", std::vector<ByteVector>(9, switch_to("mysql_native_password", 21)),
       "did not end after 8 exchanges"},
      {"ExtraRoundOfAMethodWithoutOne", {ByteVector{1, 3}}, "not an OK packet"},
  };
  for (const SwitchCase& c : cases) {
    FakeServer server([&](FakeServer& srv, int fd) {
      FakeServer::SendPacket(fd, 0, NamedMethodGreeting("mysql_native_password"));
      uint8_t sequence = 2;
      for (const ByteVector& reply : c.replies) {
        if (!srv.ReadPacket(fd)) return;
        FakeServer::SendPacket(fd, sequence, reply);
        sequence = static_cast<uint8_t>(sequence + 2);
      }
      srv.ReadPacket(fd);
    });
    {
      auto s = test::NewSession();
      try {
        test::ConnectTo(*s, server, "secret");
        ADD_FAILURE() << c.name << ": logged in";
      } catch (const EMySqlException& e) {
        EXPECT_EQ(e.ErrorCode, CR_SERVER_HANDSHAKE_ERR) << c.name;
        EXPECT_NE(std::string(e.what()).find(c.detail), std::string::npos)
            << c.name << ": " << e.what();
      }
    }  // the session closes its socket: the script's last read ends
    server.Join();
    // The password itself never reached the server.
    for (const test::FakePacket& p : server.Received)
      EXPECT_EQ(AsText(p.Payload).find("secret"), std::string::npos) << c.name;
  }
}

TEST(LoginSwitchRequests, NativeSwitchAnswersWithTheNewScramble) {
  ByteVector request = {0xFE};
  PutZeroTerminated(request, "mysql_native_password");
  std::array<uint8_t, 20> fresh{};
  for (size_t i = 0; i < fresh.size(); ++i) fresh[i] = static_cast<uint8_t>(200 - i);
  PutBytes(request, ByteSpan(fresh));
  PutByte(request, 0);
  FakeServer server([&](FakeServer& srv, int fd) {
    FakeServer::SendPacket(fd, 0, NamedMethodGreeting("caching_sha2_password"));
    srv.ReadPacket(fd);
    FakeServer::SendPacket(fd, 2, request);
    srv.ReadPacket(fd);
    FakeServer::SendPacket(fd, 4, test::OkPayload());
  });
  auto s = test::NewSession();
  test::ConnectTo(*s, server, "pw");
  server.Join();
  ASSERT_EQ(server.Received.size(), 2u);
  EXPECT_EQ(server.Received[1].Sequence, 3);
  const Sha1Digest token = Scramble41("pw", fresh);
  EXPECT_EQ(server.Received[1].Payload, ByteVector(token.begin(), token.end()));
  EXPECT_EQ(s->LoginMethodName(), "mysql_native_password");
}

}  // namespace
}  // namespace zel
