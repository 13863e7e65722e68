// Login methods against the real MariaDB test server, through both facades (our own protocol and
// the client library) and over plain TCP, TLS and the local socket: the ed25519 account, a wrong
// password for it, an account whose ed25519 method fails and whose 4.1 method then logs in (the
// server switches methods twice), and the 4.1 and pre-4.1 accounts.
#include <gtest/gtest.h>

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
};

// Logs `user` in over the route, asks the server who it is and how it is connected, and closes.
LoginOutcome LogIn(const LoginRoute& route, const std::string& user, const std::string& password) {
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
  if (route.way == Way::Tls) api->mysql_ssl_set(h, "", "", db.CaFile, "", "");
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
    // The client library refuses the pre-4.1 method on its own; the direct mode keeps it.
    const LoginOutcome old = LogIn(GetParam(), db.OldAuthUser, db.OldAuthPassword);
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

}  // namespace
}  // namespace zel
