#include "support/test_services.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace zel::test {
namespace {

// A test program that runs on a server of its own (a CTest fixture started it, see
// tests/CMakeLists.txt) is given ZEL_TEST_SERVICES_ENV: the `export NAME=value` lines that
// scripts/services.sh wrote for that server. They are put into this process's environment once,
// over whatever the shared services exported, so that every lookup below and every program the
// test starts sees the same server. The values are written with bash's %q quoting: a backslash
// keeps the next character as it is (the services' values have no control characters).
void LoadPrivateServicesOnce() {
  static const bool loaded = [] {
    const char* file = std::getenv("ZEL_TEST_SERVICES_ENV");
    if (file == nullptr || *file == '\0') return true;
    std::ifstream in(file);
    if (!in)
      throw std::runtime_error(std::string("ZEL_TEST_SERVICES_ENV names ") + file +
                               ", which cannot be read: was the test server's fixture started?");
    const std::string prefix = "export ";
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(prefix, 0) != 0) continue;
      const std::size_t equals = line.find('=', prefix.size());
      if (equals == std::string::npos) continue;
      std::string value;
      for (std::size_t i = equals + 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
      }
      ::setenv(line.substr(prefix.size(), equals - prefix.size()).c_str(), value.c_str(), 1);
    }
    return true;
  }();
  (void)loaded;
}

// A missing variable throws: GoogleTest reports the exception's text as the test's failure.
std::string Required(const char* name) {
  LoadPrivateServicesOnce();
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
  s.Ed25519User = Required("ZEL_TEST_MYSQL_ED25519_USER");
  s.Ed25519Password = Required("ZEL_TEST_MYSQL_ED25519_PASSWORD");
  s.ChainUser = Required("ZEL_TEST_MYSQL_CHAIN_USER");
  s.ChainPassword = Required("ZEL_TEST_MYSQL_CHAIN_PASSWORD");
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

namespace {

// True when every thread of `pid` is stopped (or already gone): the state letter of each
// /proc/PID/task/TID/stat, the field after the command name in parentheses.
bool AllThreadsStopped(int pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  std::filesystem::directory_iterator it(tasks, error);
  if (error) return false;
  for (const auto& task : it) {
    std::ifstream in(task.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) continue;  // thread gone
    const char state = stat[name_end + 2];
    if (state != 'T' && state != 'Z' && state != 'X') return false;
  }
  return true;
}

}  // namespace

bool FreezeMySqlServer(int pid) { return StopProcessFully(pid); }

bool StopProcessFully(int pid) {
  if (::kill(pid, SIGSTOP) != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!AllThreadsStopped(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool ThawMySqlServer(int pid) { return ::kill(pid, SIGCONT) == 0; }

void RestartMySqlServer() {
  const std::string& command = MySqlServer().RestartCommand;
  ASSERT_EQ(std::system(command.c_str()), 0) << "the server did not restart: " << command;
}

std::string EnvOr(const char* name, const std::string& fallback) {
  LoadPrivateServicesOnce();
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
