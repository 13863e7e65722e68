// Where the shared test services are. The test command starts one MariaDB server and one SMTP
// server on loopback and exports their coordinates as ZEL_TEST_* variables; a test that needs a
// service calls the accessor below, which throws when the service is missing, so the test fails
// with a message naming the variable (a test never passes silently without its peer).
//
//   const auto& db = zel::test::MySqlServer();
#pragma once

#include <string>

namespace zel::test {

struct MySqlTestServer {
  std::string Host;             // ZEL_TEST_MYSQL_HOST, "127.0.0.1"
  int Port = 0;                 // ZEL_TEST_MYSQL_PORT
  std::string Socket;           // ZEL_TEST_MYSQL_SOCKET: Unix-domain socket path
  std::string RootPassword;     // ZEL_TEST_MYSQL_ROOT_PASSWORD ("vex5813")
  std::string User;             // ZEL_TEST_MYSQL_USER ("qaiysfrqrgoinfo")
  std::string Password;         // ZEL_TEST_MYSQL_PASSWORD ("Ventania4927")
  std::string OldAuthUser;      // ZEL_TEST_MYSQL_OLD_USER: account with the pre-4.1 password method
  std::string OldAuthPassword;  // ZEL_TEST_MYSQL_OLD_PASSWORD
  std::string Ed25519User;  // ZEL_TEST_MYSQL_ED25519_USER: account with MariaDB's ed25519 method
  std::string Ed25519Password;  // ZEL_TEST_MYSQL_ED25519_PASSWORD
  // ZEL_TEST_MYSQL_CHAIN_USER: ed25519 with another password, or the 4.1 method with ChainPassword
  std::string ChainUser;
  std::string ChainPassword;   // ZEL_TEST_MYSQL_CHAIN_PASSWORD
  std::string Database;        // ZEL_TEST_MYSQL_DATABASE: scratch database every account may use
  std::string CaFile;          // ZEL_TEST_MYSQL_CA: CA certificate of the server's TLS certificate
  std::string RestartCommand;  // ZEL_TEST_MYSQL_RESTART: shell command that restarts the server
  std::string PidFile;         // ZEL_TEST_MYSQL_PID_FILE: holds the running server's process id
};

struct SmtpTestServer {
  std::string Host;      // ZEL_TEST_SMTP_HOST
  int Port = 0;          // ZEL_TEST_SMTP_PORT: plain, offers STARTTLS
  int TlsPort = 0;       // ZEL_TEST_SMTP_TLS_PORT: implicit TLS
  std::string User;      // ZEL_TEST_SMTP_USER
  std::string Password;  // ZEL_TEST_SMTP_PASSWORD
  std::string SpoolDir;  // ZEL_TEST_SMTP_SPOOL: one file per accepted message
  std::string CaFile;    // ZEL_TEST_SMTP_CA
};

// The service, or std::runtime_error naming the missing variable.
const MySqlTestServer& MySqlServer();
const SmtpTestServer& SmtpServer();

// The running MariaDB server's process id, read from PidFile now (it changes with a restart);
// std::runtime_error when the file is missing or holds no number.
int MySqlServerPid();

// Stops the process `pid` with SIGSTOP and waits, up to 10 s, until the kernel reports every one of
// its threads stopped: kill() returns before a process has finished stopping, and a thread still
// running could send or answer one more statement. False when the signal could not be sent or the
// stop did not complete in time.
bool StopProcessFully(int pid);

// The same for the MariaDB server process `pid`; ThawMySqlServer lets it run again (false when
// SIGCONT could not be sent).
bool FreezeMySqlServer(int pid);
bool ThawMySqlServer(int pid);

// Restarts the MariaDB server with RestartCommand and waits until it answers again; a failed
// restart fails the calling test (check HasFatalFailure() after the call).
void RestartMySqlServer();

// An environment variable, or the empty text.
std::string EnvOr(const char* name, const std::string& fallback = {});

}  // namespace zel::test
