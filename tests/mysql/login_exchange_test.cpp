// The login state machine from bytes: greetings and server replies as a server (or someone between
// it and the client) would send them, and what the client answers or refuses. No socket.
#include "mysql/protocol/login_exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "mysql/wire/auth_ed25519.h"
#include "mysql/wire/auth_sha256.h"
#include "mysql/wire/exception.h"
#include "wire_test_support.h"

namespace zel {
namespace {

using test::kFakeScramble;

constexpr const char* kExchangePassword = "Senha secreta";
constexpr uint32_t kModern = CLIENT_LONG_PASSWORD | CLIENT_LONG_FLAG | CLIENT_CONNECT_WITH_DB |
                             CLIENT_PROTOCOL_41 | CLIENT_TRANSACTIONS | CLIENT_SECURE_CONNECTION |
                             CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS | CLIENT_PLUGIN_AUTH;

// A greeting as a server that names its login methods sends it (`method` empty: none named).
ServerGreeting Greeting(uint32_t capabilities, const std::string& method) {
  return ParseGreeting(test::MethodGreeting(capabilities, "10.11.0-hostile", method));
}

ByteVector SwitchTo(const std::string& method, ByteSpan challenge) {
  ByteVector r = {0xFE};
  PutZeroTerminated(r, method);
  PutBytes(r, challenge);
  return r;
}

ByteVector Bytes(std::string_view text) { return ByteVector(text.begin(), text.end()); }

bool Contains(const ByteVector& haystack, const ByteVector& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

ByteVector NativeToken() {
  const Sha1Digest token = Scramble41(kExchangePassword, kFakeScramble);
  return ByteVector(token.begin(), token.end());
}

ByteVector OldToken() {
  ByteVector out;
  PutZeroTerminated(out, ScrambleOld(kExchangePassword, ByteSpan(kFakeScramble.data(), 8)));
  return out;
}

// Runs `body` and returns the client error it raised (0 when none).
template <typename Body>
int ErrorOf(Body&& body, std::string* message = nullptr) {
  try {
    body();
  } catch (const EMySqlException& e) {
    if (message != nullptr) *message = e.what();
    return e.ErrorCode;
  }
  return 0;
}

TLoginSettings Settings(bool allow_old = false) {
  TLoginSettings s;
  s.RequestedFlags = CLIENT_FOUND_ROWS;
  s.AllowOldPassword = allow_old;
  return s;
}

// Each way a server can ask for the pre-4.1 token: refused (2012) without the setting, before a
// byte of the token is produced; answered with the token when the setting allows it.
struct DowngradeCase {
  const char* name;
  uint32_t capabilities;
  std::string greeting_method;
  ByteVector reply;  // empty: the greeting alone asks for it (an older server)
};

TEST(LoginExchange, NoPreFourOneTokenUnlessTheConnectionAllowsIt) {
  const ByteVector star = [] {
    ByteVector c = {'*', 1, 2, 3};
    PutBytes(c, ByteSpan(kFakeScramble));
    return c;
  }();
  const DowngradeCase cases[] = {
      {"SwitchFromCachingSha2", kModern, "caching_sha2_password",
       SwitchTo("mysql_old_password", ByteSpan(kFakeScramble.data(), 8))},
      {"SwitchFromEd25519", kModern, "client_ed25519",
       SwitchTo("mysql_old_password", ByteSpan(kFakeScramble.data(), 8))},
      {"OneByteRequest", kModern, "mysql_native_password", {0xFE}},
      {"OneByteRequestWithoutMethodNames", kModern & ~CLIENT_PLUGIN_AUTH, "", {0xFE}},
      {"StarSecondChallenge", kModern & ~CLIENT_PLUGIN_AUTH, "", star},
      {"OlderServer", CLIENT_LONG_PASSWORD | CLIENT_LONG_FLAG | CLIENT_CONNECT_WITH_DB, "", {}},
      // Found by fuzzing: no 4.1 authentication, yet method names claimed.
      {"OlderServerClaimingMethodNames",
       CLIENT_LONG_PASSWORD | CLIENT_PLUGIN_AUTH,
       "mysql_native_password",
       {}},
  };
  for (const DowngradeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ServerGreeting greeting = Greeting(c.capabilities, c.greeting_method);
    for (const bool allowed : {false, true}) {
      std::string message;
      ByteVector sent;
      const int error = ErrorOf(
          [&] {
            TLoginExchange login(greeting, Settings(allowed), "me", kExchangePassword, "db");
            sent = login.Response().Payload;
            if (!c.reply.empty()) sent = login.OnReply(c.reply).value();
            EXPECT_EQ(login.MethodName(), "mysql_old_password");
          },
          &message);
      if (!allowed) {
        EXPECT_EQ(error, CR_SERVER_HANDSHAKE_ERR) << message;
        EXPECT_NE(message.find("pre-4.1"), std::string::npos) << message;
        EXPECT_TRUE(sent.empty() ||
                    !Contains(sent, Bytes(ScrambleOld(kExchangePassword,
                                                      ByteSpan(kFakeScramble.data(), 8)))));
      } else {
        EXPECT_EQ(error, 0) << message;
        if (c.reply.size() == 24)
          EXPECT_EQ(sent.size(), 9u);  // the "*" form: 8 characters and a zero byte
        else
          EXPECT_TRUE(Contains(sent, OldToken()));
      }
    }
  }
}

TEST(LoginExchange, Ed25519GreetingGetsNoSha1TokenAndItsOwnChallengeIsSigned) {
  const ServerGreeting greeting = Greeting(kModern, "client_ed25519");
  ByteVector nonce(32);
  for (size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<uint8_t>(i * 7);
  const Ed25519Signature signature = Ed25519Sign(kExchangePassword, nonce);
  const ByteVector signed_nonce(signature.begin(), signature.end());
  // The server's challenge may come as extra data of the same method or as a switch to it.
  ByteVector more = {1};
  PutBytes(more, ByteSpan(nonce));
  for (const ByteVector& challenge : {more, SwitchTo("client_ed25519", nonce)}) {
    TLoginExchange login(greeting, Settings(), "me", kExchangePassword, "");
    const ByteVector& response = login.Response().Payload;
    EXPECT_FALSE(Contains(response, NativeToken()));
    // User "me", an empty answer, the (empty) database, then the method's name.
    ByteVector tail = Bytes("me");
    tail.insert(tail.end(), {0, 0, 0});
    PutZeroTerminated(tail, "client_ed25519");
    EXPECT_TRUE(Contains(response, tail));
    EXPECT_EQ(login.OnReply(challenge), signed_nonce);
    EXPECT_FALSE(login.Done());
    EXPECT_EQ(login.OnReply(test::OkPayload()), std::nullopt);
    EXPECT_TRUE(login.Done());
    EXPECT_EQ(login.MethodName(), "client_ed25519");
  }
}

TEST(LoginExchange, TlsAskedForAndNotOfferedSendsNothing) {
  TLoginSettings settings = Settings();
  settings.TlsRequested = true;
  settings.TlsAuthenticatesServer = true;
  std::string message;
  EXPECT_EQ(ErrorOf(
                [&] {
                  TLoginExchange(Greeting(kModern, "mysql_native_password"), settings, "me",
                                 kExchangePassword, "");
                },
                &message),
            CR_SSL_CONNECTION_ERROR);
  EXPECT_NE(message.find("does not offer"), std::string::npos) << message;

  const TLoginExchange offered(Greeting(kModern | CLIENT_SSL, "mysql_native_password"), settings,
                               "me", kExchangePassword, "");
  EXPECT_TRUE(offered.ClientFlags() & CLIENT_SSL);
  EXPECT_EQ(offered.Response().TlsRequest.size(), 32u);
}

// The password itself leaves only inside TLS that authenticated the server.
TEST(LoginExchange, ClearPasswordOnlyInsideAuthenticatedTls) {
  struct Case {
    bool tls_offered, authenticated;
    ByteVector reply;
    int error;
  };
  ByteVector clear_answer = Bytes(kExchangePassword);
  clear_answer.push_back(0);
  const ByteVector full_path = {1, 4};
  for (const Case& c : {
           Case{false, false, SwitchTo("mysql_clear_password", {}), CR_SERVER_HANDSHAKE_ERR},
           Case{true, false, SwitchTo("mysql_clear_password", {}), CR_SERVER_HANDSHAKE_ERR},
           Case{true, true, SwitchTo("mysql_clear_password", {}), 0},
           Case{true, false, full_path, CR_SERVER_HANDSHAKE_ERR},
           Case{true, true, full_path, 0},
       }) {
    SCOPED_TRACE(testing::Message() << "tls " << c.tls_offered << " authenticated "
                                    << c.authenticated << " reply size " << c.reply.size());
    TLoginSettings settings = Settings();
    settings.TlsRequested = c.tls_offered;
    settings.TlsAuthenticatesServer = c.authenticated;
    const uint32_t caps = kModern | (c.tls_offered ? CLIENT_SSL : 0u);
    TLoginExchange login(Greeting(caps, "caching_sha2_password"), settings, "me", kExchangePassword,
                         "");
    std::optional<ByteVector> answer;
    EXPECT_EQ(ErrorOf([&] { answer = login.OnReply(c.reply); }), c.error);
    if (c.error == 0) {
      EXPECT_EQ(answer, clear_answer);
    }
  }
}

TEST(LoginExchange, SwitchingAccountLogsInAndTheExchangeIsBounded) {
  // The test server's chained account: native greeting, a switch to ed25519 (wrong password
  // there), then back to the 4.1 method.
  const ServerGreeting greeting = Greeting(kModern, "mysql_native_password");
  TLoginExchange login(greeting, Settings(), "cadeia", kExchangePassword, "");
  EXPECT_TRUE(Contains(login.Response().Payload, NativeToken()));
  ByteVector nonce(32, 9);
  EXPECT_EQ(login.OnReply(SwitchTo("client_ed25519", nonce))->size(), 64u);
  ByteVector scramble(kFakeScramble.begin(), kFakeScramble.end());
  scramble.push_back(0);
  EXPECT_EQ(login.OnReply(SwitchTo("mysql_native_password", scramble)), NativeToken());
  EXPECT_EQ(login.OnReply(test::OkPayload()), std::nullopt);
  EXPECT_TRUE(login.Done());
  EXPECT_EQ(login.MethodName(), "mysql_native_password");

  TLoginExchange endless(greeting, Settings(), "me", kExchangePassword, "");
  std::string message;
  EXPECT_EQ(ErrorOf(
                [&] {
                  for (int i = 0; i <= TLoginExchange::kMaxLoginExchanges; ++i)
                    endless.OnReply(SwitchTo("mysql_native_password", scramble));
                },
                &message),
            CR_SERVER_HANDSHAKE_ERR);
  EXPECT_NE(message.find("did not end"), std::string::npos) << message;

  TLoginExchange unknown(greeting, Settings(), "me", kExchangePassword, "");
  EXPECT_EQ(ErrorOf([&] { unknown.OnReply(SwitchTo("dialog\x1b[2J", {})); }, &message),
            CR_SERVER_HANDSHAKE_ERR);
  EXPECT_EQ(message.find('\x1b'), std::string::npos) << message;
}

}  // namespace
}  // namespace zel
