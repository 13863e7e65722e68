// Login methods against the real MariaDB test server, through both facades (our own protocol and
// the client library) and over plain TCP, TLS and the local socket: the ed25519 account, a wrong
// password for it, an account whose ed25519 method fails and whose 4.1 method then logs in (the
// server switches methods twice), and the 4.1 and pre-4.1 accounts (the latter only where the
// settings allow the pre-4.1 method). TLS always authenticates the server: the run's CA, or a
// pinned fingerprint of the server's certificate; without either the system's store does not know
// the test CA and the connection fails. A logged-in session answers a ping on every route (the
// client library's ping runs through its non-blocking interface, also over TLS) and then goes on.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <string>

#include "mysql/facade/api_client.h"
#include "mysql/facade/api_direct.h"
#include "mysql/protocol/session.h"
#include "mysql/wire/auth.h"
#include "support/test_services.h"

namespace zel {
namespace {

using test::MySqlServer;

enum class LoginFacade { Direct, ClientLibrary };
enum class Way { Tcp, Tls, LocalSocket };

struct LoginRoute {
  LoginFacade facade;
  Way way;
};

std::string RouteName(const LoginRoute& r) {
  std::string name = r.facade == LoginFacade::Direct ? "Direct" : "ClientLibrary";
  switch (r.way) {
    case Way::Tcp: return name + "Tcp";
    case Way::Tls: return name + "Tls";
    case Way::LocalSocket: return name + "LocalSocket";
  }
  return name;
}

struct LoginOutcome {
  unsigned error = 0;
  std::string message;
  std::string current_user;  // CURRENT_USER() after a successful login
  std::string method;        // the login method the direct facade reports
  std::string tls_version;   // Ssl_version of the session
  int ping = -1;             // the ping's result after the login (0: answered)
};

// What the connection is told beyond the route.
struct LoginExtras {
  bool allow_old_password = false;
  bool no_ca = false;       // TLS with the system's store only
  std::string fingerprint;  // pinned, in place of the CA
};

// The SHA-256 fingerprint of the test server's certificate (beside the CA file), hex with colons.
std::string ServerFingerprint() {
  const std::string ca = MySqlServer().CaFile;
  const std::string path = ca.substr(0, ca.rfind('/') + 1) + "server.pem";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "no " + path;
  X509* certificate = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  X509_digest(certificate, EVP_sha256(), digest, &size);
  X509_free(certificate);
  std::string text;
  char hex[4];
  for (unsigned i = 0; i < size; ++i) {
    std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : ":%02X", digest[i]);
    text += hex;
  }
  return text;
}

// Logs `user` in over the route, asks the server who it is and how it is connected, and closes.
LoginOutcome LogIn(const LoginRoute& route, const std::string& user, const std::string& password,
                   const LoginExtras& extras = {}) {
  const auto& db = MySqlServer();
  std::unique_ptr<TMySQLAPI> owned;
  TMySQLAPI* api = nullptr;
  if (route.facade == LoginFacade::Direct) {
    owned = std::make_unique<TMySQLAPIDirect>();
    api = owned.get();
  } else {
    api = &MySqlClientAPI();
    api->Initialize();
  }
  PMYSQL h = api->mysql_init(nullptr);
  unsigned timeout = 10;
  api->mysql_options(h, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  std::string host = db.Host, socket;
  if (route.way == Way::Tls) {
    const bool pinned = !extras.fingerprint.empty();
    api->mysql_ssl_set(h, "", "", extras.no_ca || pinned ? "" : db.CaFile, "", "");
    if (pinned) api->mysql_options(h, MARIADB_OPT_TLS_PEER_FP, extras.fingerprint.c_str());
  }
  const bool secure_auth = !extras.allow_old_password;
  api->mysql_options(h, MYSQL_SECURE_AUTH, &secure_auth);
  if (route.way == Way::LocalSocket) {
    // The direct mode reaches the local socket through its pipe protocol, the client library
    // through its socket protocol.
    unsigned protocol = route.facade == LoginFacade::Direct ? mpPipe : mpSocket;
    api->mysql_options(h, MYSQL_OPT_PROTOCOL, &protocol);
    host = "localhost";
    socket = db.Socket;
  }
  LoginOutcome out;
  if (api->mysql_real_connect(h, host, user, password, db.Database, static_cast<unsigned>(db.Port),
                              socket, CLIENT_FOUND_ROWS) == nullptr) {
    out.error = api->mysql_errno(h);
    out.message = api->mysql_error(h);
    api->mysql_close(h);
    return out;
  }
  out.method = api->LoginMethod(h);
  out.ping = api->mysql_ping(h);
  auto scalar = [&](const std::string& sql) {
    std::string value;
    if (api->mysql_real_query(h, sql) != 0) return "error " + api->mysql_error(h);
    PMYSQL_RES res = api->mysql_use_result(h);
    if (res == nullptr) return std::string("no result");
    if (PMYSQL_ROW row = api->mysql_fetch_row(res)) {
      value = std::string(api->ValuePointer(res, row, api->mysql_num_fields(res) - 1));
      while (api->mysql_fetch_row(res) != nullptr) {
      }
    }
    api->mysql_free_result(res);
    return value;
  };
  out.current_user = scalar("SELECT CURRENT_USER()");
  out.tls_version = scalar("SHOW SESSION STATUS LIKE 'Ssl_version'");
  api->mysql_close(h);
  return out;
}

class LoginRoutes : public ::testing::TestWithParam<LoginRoute> {};

TEST_P(LoginRoutes, Ed25519AccountLogsInAndAWrongPasswordIs1045) {
  const auto& db = MySqlServer();
  const LoginOutcome good = LogIn(GetParam(), db.Ed25519User, db.Ed25519Password);
  ASSERT_EQ(good.error, 0u) << good.message;
  EXPECT_EQ(good.ping, 0);
  EXPECT_EQ(good.current_user.rfind(db.Ed25519User + "@", 0), 0u) << good.current_user;
  if (GetParam().facade == LoginFacade::Direct) {
    EXPECT_EQ(good.method, "client_ed25519");
  }
  if (GetParam().way == Way::Tls) {
    EXPECT_TRUE(good.tls_version.rfind("TLSv1.", 0) == 0) << good.tls_version;
  } else {
    EXPECT_EQ(good.tls_version, "");
  }

  for (const std::string& wrong : {db.Ed25519Password + "x", std::string(), db.Password}) {
    const LoginOutcome bad = LogIn(GetParam(), db.Ed25519User, wrong);
    EXPECT_EQ(bad.error, 1045u) << "password '" << wrong << "': " << bad.message;
    EXPECT_NE(bad.message.find("Access denied for user '" + db.Ed25519User + "'"),
              std::string::npos)
        << bad.message;
  }
}

TEST_P(LoginRoutes, FourOneMethodLogsInAfterTheServerSwitchedMethods) {
  // The account's first method (ed25519) fails with this password; the server then switches to
  // its second, the 4.1 method, which the same password passes.
  const auto& db = MySqlServer();
  const LoginOutcome chain = LogIn(GetParam(), db.ChainUser, db.ChainPassword);
  ASSERT_EQ(chain.error, 0u) << chain.message;
  EXPECT_EQ(chain.current_user.rfind(db.ChainUser + "@", 0), 0u) << chain.current_user;
  if (GetParam().facade == LoginFacade::Direct) {
    EXPECT_EQ(chain.method, "mysql_native_password");
  }
  const LoginOutcome wrong = LogIn(GetParam(), db.ChainUser, db.ChainPassword + "x");
  EXPECT_EQ(wrong.error, 1045u) << wrong.message;

  // The 4.1 and pre-4.1 accounts log in as before.
  const LoginOutcome native = LogIn(GetParam(), db.User, db.Password);
  ASSERT_EQ(native.error, 0u) << native.message;
  if (GetParam().facade == LoginFacade::Direct) {
    EXPECT_EQ(native.method, "mysql_native_password");
    // The pre-4.1 method only where the connection's settings allow it (the client library
    // refuses it on its own either way).
    const LoginOutcome refused = LogIn(GetParam(), db.OldAuthUser, db.OldAuthPassword);
    EXPECT_EQ(refused.error, 2012u) << refused.message;
    EXPECT_NE(refused.message.find("pre-4.1"), std::string::npos) << refused.message;
    const LoginOutcome old =
        LogIn(GetParam(), db.OldAuthUser, db.OldAuthPassword, {true, false, ""});
    ASSERT_EQ(old.error, 0u) << old.message;
    EXPECT_EQ(old.method, "mysql_old_password");
  }
}

INSTANTIATE_TEST_SUITE_P(RealServer, LoginRoutes,
                         ::testing::Values(LoginRoute{LoginFacade::Direct, Way::Tcp},
                                           LoginRoute{LoginFacade::Direct, Way::Tls},
                                           LoginRoute{LoginFacade::Direct, Way::LocalSocket},
                                           LoginRoute{LoginFacade::ClientLibrary, Way::Tcp},
                                           LoginRoute{LoginFacade::ClientLibrary, Way::Tls},
                                           LoginRoute{LoginFacade::ClientLibrary,
                                                      Way::LocalSocket}),
                         [](const auto& route) { return RouteName(route.param); });

TEST(RealServerTls, AuthenticatesTheServerByCaOrPinnedFingerprint) {
  const auto& db = MySqlServer();
  for (const LoginFacade facade : {LoginFacade::Direct, LoginFacade::ClientLibrary}) {
    const LoginRoute route{facade, Way::Tls};
    SCOPED_TRACE(RouteName(route));
    const LoginOutcome unknown_ca = LogIn(route, db.User, db.Password, {false, true, ""});
    EXPECT_EQ(unknown_ca.error, 2026u) << unknown_ca.message;
    EXPECT_EQ(unknown_ca.current_user, "");

    const LoginOutcome pinned =
        LogIn(route, db.User, db.Password, {false, false, ServerFingerprint()});
    std::string other = ServerFingerprint();
    other[0] = other[0] == 'A' ? 'B' : 'A';
    const LoginOutcome wrong_pin = LogIn(route, db.User, db.Password, {false, false, other});
    EXPECT_EQ(wrong_pin.error, 2026u) << wrong_pin.message;
    if (facade == LoginFacade::ClientLibrary) {
      // The library checks only SHA-1 fingerprints: the pin fails the connect, never ignored.
      EXPECT_EQ(pinned.error, 2026u) << pinned.message;
      EXPECT_NE(pinned.message.find("SHA-256"), std::string::npos) << pinned.message;
      continue;
    }
    ASSERT_EQ(pinned.error, 0u) << pinned.message;
    EXPECT_TRUE(pinned.tls_version.rfind("TLSv1.", 0) == 0) << pinned.tls_version;
  }
}

}  // namespace
}  // namespace zel
