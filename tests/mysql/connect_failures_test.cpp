// How a connect that cannot succeed ends, through both facades: a refusal, a port that drops the
// attempt (ended by the connect timeout, not by the system's two minutes of retries), a host name
// that does not resolve and a local socket that is not there each report their own error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "mysql/facade/api_client.h"
#include "mysql/facade/api_direct.h"
#include "mysql/protocol/session.h"
#include "support/dropping_listener.h"
#include "support/test_services.h"

namespace zel {
namespace {

struct Failure {
  unsigned Code = 0;
  std::string Text;
  double Seconds = 0;
};

// One connect through `api` with a 2-second connect timeout.
Failure ConnectThrough(TMySQLAPI& api, const std::string& host, int port,
                       const std::string& socket_path) {
  const auto& db = test::MySqlServer();
  PMYSQL mysql = api.mysql_init(nullptr);
  unsigned timeout = 2;
  api.mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  if (!socket_path.empty()) {
    unsigned protocol = dynamic_cast<TMySQLAPIDirect*>(&api) != nullptr ? mpPipe : mpSocket;
    api.mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
  }
  const auto start = std::chrono::steady_clock::now();
  Failure f;
  if (api.mysql_real_connect(mysql, host, db.User, db.Password, db.Database,
                             static_cast<unsigned>(port), socket_path, 0) == nullptr) {
    f.Code = api.mysql_errno(mysql);
    f.Text = api.mysql_error(mysql);
  }
  f.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  api.mysql_close(mysql);
  return f;
}

TEST(ConnectFailures, EachCauseIsReportedAsItselfInBothModes) {
  test::DroppingListener dropping;
  ASSERT_FALSE(::testing::Test::HasFailure());
  const std::string missing_socket = "/tmp/zel-no-server-" + std::to_string(::getpid()) + ".sock";
  TMySQLAPIDirect direct;
  TMySQLAPIClient& library = MySqlClientAPI();
  library.Initialize();
  struct Case {
    const char* what;
    TMySQLAPI* api;
    std::string host;
    int port;
    std::string socket;
    unsigned code;
    std::string text;  // part of the error text
  };
  using test::RefusingPort;
  const Case cases[] = {
      // Both modes read alike over TCP: the design's text with the Windows socket numbers.
      {"refused, direct", &direct, "127.0.0.1", RefusingPort(), "", 2003,
       "Can't connect to MySQL server on '127.0.0.1' (10061)"},
      {"refused, library", &library, "127.0.0.1", RefusingPort(), "", 2003,
       "Can't connect to MySQL server on '127.0.0.1' (10061)"},
      {"dropped, direct", &direct, "127.0.0.1", dropping.Port(), "", 2003,
       "Can't connect to MySQL server on '127.0.0.1' (10060)"},
      {"dropped, library", &library, "127.0.0.1", dropping.Port(), "", 2003,
       "Can't connect to MySQL server on '127.0.0.1' (10060)"},
      {"unknown host, direct", &direct, "zel-no-such-host.invalid", 3306, "", 2005,
       "Unknown MySQL Server Host 'zel-no-such-host.invalid'"},
      {"unknown host, library", &library, "zel-no-such-host.invalid", 3306, "", 2005,
       "Unknown MySQL Server Host 'zel-no-such-host.invalid'"},
      {"missing socket, direct", &direct, "localhost", 0, missing_socket, 2002,
       "through socket '" + missing_socket + "' (2)"},
      {"missing socket, library", &library, "localhost", 0, missing_socket, 2002,
       "'" + missing_socket + "' (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Failure f = ConnectThrough(*c.api, c.host, c.port, c.socket);
    EXPECT_EQ(f.Code, c.code) << f.Text;
    EXPECT_NE(f.Text.find(c.text), std::string::npos) << f.Text;
    // Well inside the system's retries of a dropped attempt (two minutes and more): the connect
    // timeout of 2 s, and the name lookup's own bound.
    EXPECT_LT(f.Seconds, 12.0);
  }
}

}  // namespace
}  // namespace zel
