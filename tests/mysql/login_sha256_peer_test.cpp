// MySQL 8's SHA-256 login methods against the scripted peer of login_sha256_peer.h. Each case logs
// in through the client library first, which shows that the peer answers as a MySQL 8 server does
// (the library must succeed and fail where the case says), then through our own client with the
// same settings; the peer's log shows how the password travelled.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "login_sha256_peer.h"
#include "mysql/facade/api_client.h"
#include "mysql/facade/api_direct.h"
#include "support/shell_run.h"

namespace zel {
namespace {

using test::PeerKeys;
using test::Sha256Peer;
using test::Sha256PeerScript;

constexpr const char* kPeerPassword = "Segredo#8 com espaço";

struct ClientSettings {
  bool tls = false;
  bool key_file = false;
  bool allow_key_request = false;  // our own setting; the client library always asks
};

struct PeerCase {
  const char* name;
  Sha256PeerScript script;
  std::string password;  // the client's
  ClientSettings settings;
  unsigned expected_error;  // our client: 0, 1045, or 2012 for a refusal of ours
  bool library_compared;    // false where our setting has no counterpart in the library
  bool key_requested;       // the peer was asked for its key
  bool password_in_clear;   // the password itself reached the peer (inside TLS)
};

struct Attempt {
  unsigned error = 0;
  std::string message;
  std::string method;
};

Attempt LogInto(TMySQLAPI& api, const Sha256Peer& peer, const PeerCase& c, bool direct) {
  PMYSQL h = api.mysql_init(nullptr);
  unsigned timeout = 5;
  api.mysql_options(h, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  api.mysql_options(h, MYSQL_OPT_READ_TIMEOUT, &timeout);
  if (c.settings.tls) api.mysql_ssl_set(h, "", "", PeerKeys::Get().CertificateFile, "", "");
  // The client library is not given the key file: it never frees the path it copies (a leak the
  // sanitizer tree reports), and it asks the server for the key on its own anyway.
  if (c.settings.key_file && direct)
    api.mysql_options(h, MYSQL_SERVER_PUBLIC_KEY, PeerKeys::Get().PublicKeyFile.c_str());
  api.SetAllowPublicKeyRequest(h, c.settings.allow_key_request);
  Attempt a;
  if (api.mysql_real_connect(h, "127.0.0.1", "me", c.password, "", peer.Port(), "",
                             CLIENT_FOUND_ROWS) == nullptr) {
    a.error = api.mysql_errno(h);
    a.message = api.mysql_error(h);
  } else {
    a.method = api.LoginMethod(h);
  }
  api.mysql_close(h);
  return a;
}

std::vector<PeerCase> Sha256PeerCases() {
  const std::string pw = kPeerPassword;
  auto script = [&](bool fast, bool tls, bool sha256 = false, bool clear = false) {
    return Sha256PeerScript{pw, fast, tls, sha256, clear};
  };
  return {
      {"FastPath", script(true, false), pw, {}, 0, true, false, false},
      {"FastPathWrongPassword", script(true, false), pw + "x", {}, 1045, true, false, false},
      {"FastPathEmptyPassword", Sha256PeerScript{"", true}, "", {}, 0, true, false, false},
      {"FullPathInsideTls", script(false, true), pw, {true}, 0, true, false, true},
      {"FullPathInsideTlsWrongPassword", script(false, true), "x", {true}, 1045, true, false, true},
      {"FullPathWithTheKeyFile", script(false, false), pw, {false, true}, 0, true, false, false},
      {"FullPathAskingForTheKey",
       script(false, false),
       pw,
       {false, false, true},
       0,
       true,
       true,
       false},
      {"FullPathAskingForTheKeyWrongPassword",
       script(false, false),
       "x",
       {false, false, true},
       1045,
       true,
       true,
       false},
      // Neither TLS, nor a key, nor leave to ask for one: our client refuses before the password
      // leaves (the client library would ask for the key on its own).
      {"FullPathWithoutTlsOrKeyIsRefused", script(false, false), pw, {}, 2012, false, false, false},
      {"Sha256InsideTls", script(false, true, true), pw, {true}, 0, true, false, true},
      {"Sha256AskingForTheKey",
       script(false, false, true),
       pw,
       {false, false, true},
       0,
       true,
       true,
       false},
      {"Sha256WithTheKeyFileWrongPassword",
       script(false, false, true),
       "x",
       {false, true},
       1045,
       true,
       false,
       false},
      {"Sha256WithoutTlsOrKeyIsRefused",
       script(false, false, true),
       pw,
       {},
       2012,
       false,
       false,
       false},
      // A server that asks for the password in clear gets it only inside TLS.
      {"ClearPasswordOutsideTlsIsRefused",
       script(false, false, false, true),
       pw,
       {},
       2012,
       false,
       false,
       false},
      {"ClearPasswordInsideTls",
       script(false, true, false, true),
       pw,
       {true},
       0,
       false,
       false,
       true},
  };
}

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class Sha256Logins : public ::testing::TestWithParam<PeerCase> {};

TEST_P(Sha256Logins, ClientLibraryThenOurClient) {
  const PeerCase& c = GetParam();
  if (c.library_compared) {
    TMySQLAPIClient& library = MySqlClientAPI();
    library.Initialize();
    Sha256Peer peer(c.script);
    const Attempt a = LogInto(library, peer, c, false);
    // The library cannot be told not to ask for the key: without TLS or leave to ask, it is given
    // no SHA-256 method at all, and refuses before the password leaves.
    const bool restricted = !c.settings.tls && !c.settings.allow_key_request;
    if (restricted) {
      EXPECT_NE(a.error, 0u) << "client library";
      EXPECT_NE(a.message.find("restricted_auth"), std::string::npos) << a.message;
      EXPECT_FALSE(peer.Log().Accepted);
      EXPECT_FALSE(peer.Log().KeyRequested);
    } else {
      EXPECT_EQ(a.error, c.expected_error) << "client library: " << a.message;
      EXPECT_EQ(peer.Log().Accepted, c.expected_error == 0);
    }
  }
  TMySQLAPIDirect direct;
  Sha256Peer peer(c.script);
  const Attempt a = LogInto(direct, peer, c, true);
  EXPECT_EQ(a.error, c.expected_error) << a.message;
  const test::Sha256PeerLog& log = peer.Log();
  EXPECT_EQ(log.Accepted, c.expected_error == 0);
  EXPECT_EQ(log.Tls, c.settings.tls && c.script.OfferTls);
  EXPECT_EQ(log.KeyRequested, c.key_requested);
  EXPECT_EQ(log.PasswordInClear, c.password_in_clear);
  if (c.expected_error == 0) {
    EXPECT_EQ(a.method, c.script.AskClearPassword ? "mysql_clear_password"
                        : c.script.Sha256         ? "sha256_password"
                                                  : "caching_sha2_password");
  }
  if (c.expected_error == 2012) {
    EXPECT_NE(a.message.find("TLS"), std::string::npos) << a.message;
    EXPECT_NE(a.message.find("refused"), std::string::npos) << a.message;
  }
}

INSTANTIATE_TEST_SUITE_P(Peer, Sha256Logins, ::testing::ValuesIn(Sha256PeerCases()),
                         [](const auto& peer_case) { return std::string(peer_case.param.name); });

// `zelcheck sql` logs in to a MySQL 8 server without TLS only with the key or the leave to ask.
TEST(ZelcheckSqlSha256Login, AsksForTheKeyOnlyWhenTold) {
  struct Case {
    const char* options;
    int exit_code;
    bool key_requested;
  };
  const std::string key_file = PeerKeys::Get().PublicKeyFile;
  for (const Case& c : {Case{"", 1, false}, Case{"--get-server-public-key", 0, true},
                        Case{"--server-public-key-path=KEY", 0, false}}) {
    std::string options = c.options;
    if (const size_t at = options.find("KEY"); at != std::string::npos)
      options.replace(at, 3, key_file);
    Sha256Peer peer(Sha256PeerScript{kPeerPassword, false, false});
    // No statements and a C locale: the login, then the quit.
    const test::ShellRun run = test::RunShell(
        std::string("LC_ALL=C MYSQL_PWD='") + kPeerPassword + "' " + ZELCHECK_PATH +
        " sql -h 127.0.0.1 -P " + std::to_string(peer.Port()) + " -u me -e '' " + options);
    EXPECT_EQ(run.ExitCode, c.exit_code) << c.options << ": " << run.Err;
    EXPECT_EQ(peer.Log().KeyRequested, c.key_requested) << c.options;
    EXPECT_EQ(peer.Log().Accepted, c.exit_code == 0) << c.options;
    if (c.exit_code != 0) {
      EXPECT_NE(run.Err.find("ERROR 2012"), std::string::npos) << run.Err;
      EXPECT_NE(run.Err.find("connect with TLS"), std::string::npos) << run.Err;
    }
  }
}

TEST(Sha256Scrambles, FastPathScrambleAndRsaEncryptionRoundTrip) {
  // The fast-path scramble: SHA-256(p) XOR SHA-256(SHA-256(SHA-256(p)) || scramble).
  const auto token = CachingSha2Scramble("abc", test::kFakeScramble);
  const auto again = CachingSha2Scramble("abc", test::kFakeScramble);
  const auto other = CachingSha2Scramble("abd", test::kFakeScramble);
  EXPECT_EQ(token, again);
  EXPECT_NE(token, other);
  EXPECT_THROW(CachingSha2Scramble("abc", ByteSpan(test::kFakeScramble.data(), 19)),
               EMySqlException);
  // RSA-OAEP output is the key's size and differs each time (random padding).
  const ByteVector a = RsaEncryptPassword("abc", test::kFakeScramble, PeerKeys::Get().PublicKeyPem);
  const ByteVector b = RsaEncryptPassword("abc", test::kFakeScramble, PeerKeys::Get().PublicKeyPem);
  EXPECT_EQ(a.size(), 256u);
  EXPECT_NE(a, b);
  EXPECT_THROW(RsaEncryptPassword("abc", test::kFakeScramble, "-----BEGIN PUBLIC KEY-----\nxx"),
               EMySqlException);
  // A password too long for the key is refused, not cut.
  EXPECT_THROW(
      RsaEncryptPassword(std::string(300, 'p'), test::kFakeScramble, PeerKeys::Get().PublicKeyPem),
      EMySqlException);
}

}  // namespace
}  // namespace zel
