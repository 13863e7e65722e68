#include "support/test_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace zel::test {
namespace {

// A missing variable throws: GoogleTest reports the exception's text as the test's failure.
std::string Required(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0')
    throw std::runtime_error(std::string("test service variable ") + name +
                             " is not set: run the tests through scripts/test.sh, which starts "
                             "the MariaDB and SMTP test servers");
  return value;
}

MySqlTestServer LoadMySql() {
  MySqlTestServer s;
  s.Host = Required("ZEL_TEST_MYSQL_HOST");
  s.Port = std::atoi(Required("ZEL_TEST_MYSQL_PORT").c_str());
  s.Socket = Required("ZEL_TEST_MYSQL_SOCKET");
  s.RootPassword = Required("ZEL_TEST_MYSQL_ROOT_PASSWORD");
  s.User = Required("ZEL_TEST_MYSQL_USER");
  s.Password = Required("ZEL_TEST_MYSQL_PASSWORD");
  s.OldAuthUser = Required("ZEL_TEST_MYSQL_OLD_USER");
  s.OldAuthPassword = Required("ZEL_TEST_MYSQL_OLD_PASSWORD");
  s.Database = Required("ZEL_TEST_MYSQL_DATABASE");
  s.CaFile = Required("ZEL_TEST_MYSQL_CA");
  s.RestartCommand = Required("ZEL_TEST_MYSQL_RESTART");
  s.PidFile = EnvOr("ZEL_TEST_MYSQL_PID_FILE");
  return s;
}

SmtpTestServer LoadSmtp() {
  SmtpTestServer s;
  s.Host = Required("ZEL_TEST_SMTP_HOST");
  s.Port = std::atoi(Required("ZEL_TEST_SMTP_PORT").c_str());
  s.TlsPort = std::atoi(Required("ZEL_TEST_SMTP_TLS_PORT").c_str());
  s.User = Required("ZEL_TEST_SMTP_USER");
  s.Password = Required("ZEL_TEST_SMTP_PASSWORD");
  s.SpoolDir = Required("ZEL_TEST_SMTP_SPOOL");
  s.CaFile = Required("ZEL_TEST_SMTP_CA");
  return s;
}

}  // namespace

int MySqlServerPid() {
  const std::string path = MySqlServer().PidFile;
  if (path.empty()) Required("ZEL_TEST_MYSQL_PID_FILE");
  std::ifstream in(path);
  long pid = 0;
  if (!(in >> pid) || pid <= 1)
    throw std::runtime_error("no MariaDB process id in " + path + " (is the test server running?)");
  return static_cast<int>(pid);
}

void RestartMySqlServer() {
  const std::string& command = MySqlServer().RestartCommand;
  ASSERT_EQ(std::system(command.c_str()), 0) << "the server did not restart: " << command;
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

const MySqlTestServer& MySqlServer() {
  static const MySqlTestServer server = LoadMySql();
  return server;
}

const SmtpTestServer& SmtpServer() {
  static const SmtpTestServer server = LoadSmtp();
  return server;
}

}  // namespace zel::test
