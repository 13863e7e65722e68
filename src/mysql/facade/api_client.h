// `TMySQLAPIClient`: the client operations through the MariaDB/MySQL client library, loaded at run
// time by file name and called through the entry points it exports.
//
// Loading (done by Initialize, which the session calls before connecting): the library is opened by
// name with the system's default search; failure raises EOSError "MySQL client library couldn't be
// loaded. Please place <name> file to system folder (included to PATH) or to the folder with
// executable unit of main program." with the system error number. Every function is then resolved
// by name; one the library lacks raises "MySQL API function is not linked. You should update MySQL
// client library (<name>)." when it is called, not before. Last, the client version text is read
// and turned into the client structure version (wire/server_version.h); a library older than the
// package requires (structure version below 4: a field structure of another layout) is refused
// with "MySQL client library <name> (<version>) is too old: MariaDB Connector/C 3 or newer is
// needed".
//
// MariaDB Connector/C (recognised by its own entry point mariadb_get_infov) reports a 3.x version
// although it speaks the 4.1 protocol and publishes the modern field structure: it gets structure
// version 4. A genuine 3.x library would be version 1, and is refused.
//
// The library stays loaded until the facade is destroyed (the process-wide one at program end).
// Results and texts are the library's own; the facade only copies texts into strings. One thing is
// done before the library is called: a server name is looked up within the connect timeout (25 s
// when none is set) and the library gets the address, since its own lookup has no bound; a name
// that does not resolve fails the connect with 2005 "Unknown MySQL Server Host", and a TCP connect
// that fails reads as in the direct mode: 2003 "Can't connect to MySQL server on '<host>' (10061)"
// (10060 when it timed out), where the library gives 2002 and at times only "in progress". And the
// calls that wait for the server (query, next result, row fetch, ping, select, reset) run under the
// liveness check of mysql/facade/reply_watch.h, so the read timeout may be as long as the caller
// sets it while a frozen server still ends the call with 2013. The ping, which a program makes
// before its work on every session it keeps open, runs through the library's non-blocking
// interface with the check on the calling thread (reply_watch.h, TWatchedWait), so that a session
// only checked for life starts no watch thread; a library without that interface pings blocking,
// under the watch thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "mysql/facade/api.h"
#include "platform/exceptions.h"

namespace zel {

// An operating-system error: a message and the system's error number.
class EOSError : public Exception {
 public:
  EOSError(const std::string& message, int error_code)
      : Exception(message), ErrorCode(error_code) {}
  int ErrorCode;
};

// The process-wide client library file name; empty means the default, "libmariadb.so.3".
void SetMySqlClientLibraryName(std::string name);
std::string MySqlClientLibraryName();

class TMySQLAPIClient : public TMySQLAPI {
 public:
  // `library_name` empty: use the process-wide name at load time.
  explicit TMySQLAPIClient(std::string library_name = {});
  ~TMySQLAPIClient() override;
  TMySQLAPIClient(const TMySQLAPIClient&) = delete;
  TMySQLAPIClient& operator=(const TMySQLAPIClient&) = delete;

  unsigned mysql_num_fields(PMYSQL_RES result) override;
  const void* mysql_fetch_field_direct(PMYSQL_RES result, unsigned index) override;
  unsigned mysql_field_count(PMYSQL mysql) override;
  my_ulonglong mysql_affected_rows(PMYSQL mysql) override;
  my_ulonglong mysql_insert_id(PMYSQL mysql) override;
  unsigned mysql_errno(PMYSQL mysql) override;
  std::string mysql_error(PMYSQL mysql) override;
  std::string mysql_sqlstate(PMYSQL mysql) override;
  std::string mysql_info(PMYSQL mysql) override;
  unsigned long mysql_thread_id(PMYSQL mysql) override;
  std::string mysql_character_set_name(PMYSQL mysql) override;
  PMYSQL mysql_init(PMYSQL mysql) override;
  int mysql_ssl_set(PMYSQL mysql, const std::string& key, const std::string& cert,
                    const std::string& ca, const std::string& ca_path,
                    const std::string& cipher) override;
  PMYSQL mysql_real_connect(PMYSQL mysql, const std::string& host, const std::string& user,
                            const std::string& password, const std::string& database, unsigned port,
                            const std::string& unix_socket, unsigned long client_flags) override;
  void mysql_close(PMYSQL mysql) override;
  int mysql_select_db(PMYSQL mysql, const std::string& database) override;
  int mysql_real_query(PMYSQL mysql, std::string_view statement) override;
  int mysql_kill(PMYSQL mysql, unsigned long thread_id) override;
  int mysql_ping(PMYSQL mysql) override;
  int mysql_reset_connection(PMYSQL mysql) override;
  std::string mysql_get_server_info(PMYSQL mysql) override;
  std::string mysql_get_client_info() override;
  std::string mysql_get_host_info(PMYSQL mysql) override;
  PMYSQL_RES mysql_use_result(PMYSQL mysql) override;
  // Options 18, 21, 7006 and the public key file are also kept for the login policy below.
  int mysql_options(PMYSQL mysql, int option, const void* value) override;
  void SetAllowPublicKeyRequest(PMYSQL mysql, bool allow) override;
  void mysql_free_result(PMYSQL_RES result) override;
  PMYSQL_ROW mysql_fetch_row(PMYSQL_RES result) override;
  const unsigned long* mysql_fetch_lengths(PMYSQL_RES result) override;
  int mysql_server_init(const std::vector<std::string>& arguments) override;
  void mysql_server_end() override;

  PMYSQL_STMT mysql_stmt_init(PMYSQL mysql) override;
  int mysql_stmt_prepare(PMYSQL_STMT stmt, std::string_view statement) override;
  int mysql_stmt_execute(PMYSQL_STMT stmt) override;
  unsigned long mysql_stmt_param_count(PMYSQL_STMT stmt) override;
  bool mysql_stmt_bind_param(PMYSQL_STMT stmt, const std::vector<TMySqlParam>& params) override;
  unsigned mysql_stmt_field_count(PMYSQL_STMT stmt) override;
  bool mysql_stmt_close(PMYSQL_STMT stmt) override;
  bool mysql_stmt_free_result(PMYSQL_STMT stmt) override;
  unsigned mysql_stmt_errno(PMYSQL_STMT stmt) override;
  std::string mysql_stmt_error(PMYSQL_STMT stmt) override;
  int mysql_stmt_fetch(PMYSQL_STMT stmt, std::vector<TMySqlStmtValue>& values) override;
  my_ulonglong mysql_stmt_affected_rows(PMYSQL_STMT stmt) override;

  bool mysql_more_results(PMYSQL mysql) override;
  int mysql_next_result(PMYSQL mysql) override;

  bool Loaded() const override;
  void Load() override;
  void Unload() override;
  // Load, then read the client version and derive the structure version.
  void Initialize() override;
  TMySqlFieldInfo FieldInfo(PMYSQL_RES result, unsigned index, bool unicode_lengths) override;
  void Lengths(PMYSQL_RES result, PMYSQL_ROW row, std::vector<unsigned long>& lengths) override;
  bool IsNull(PMYSQL_RES result, PMYSQL_ROW row, unsigned index) override;
  size_t CopyValue(PMYSQL_RES result, PMYSQL_ROW row, unsigned index, char* buffer, size_t count,
                   bool zero_terminate) override;
  std::string_view ValuePointer(PMYSQL_RES result, PMYSQL_ROW row, unsigned index) override;
  void RowValues(PMYSQL_RES result, PMYSQL_ROW row,
                 std::span<std::optional<std::string_view>> values) override;

  unsigned ServerStatus(PMYSQL mysql) override;

  // The file this facade loads (its own name, or the process-wide one).
  std::string LibraryName() const;
  // The system error number remembered from the last failed load (0 after a good one).
  int LastLoadError() const { return last_load_error_; }

 private:
  struct Entries;  // one entry point per library function
  // An error the facade found itself before calling the library (a host name that did not resolve
  // within the connect timeout); mysql_errno and mysql_error report it until the next connect.
  struct OwnError {
    unsigned Code = 0;
    std::string Text;
  };
  std::optional<OwnError> FindOwnError(PMYSQL mysql) const;
  // After a failed TCP connect: the library's error becomes the design's 2003 text with the socket
  // number of the direct mode (10060 timed out, 10061 refused), naming `host` as given.
  void NoteTcpConnectFailure(PMYSQL mysql, const std::string& host, const std::string& address,
                             unsigned port);
  // Where a connected session's server is, for the liveness check (reply_watch.h).
  struct ProbeTarget {
    std::string Host;
    int Port = 0;
    std::string Socket;  // the local socket path, used when Local
    bool Local = false;
    // Whether the session takes the library's non-blocking calls: 0 not asked yet, 1 yes, -1 no.
    int Stepwise = 0;
  };
  // What a session's login may do, applied to the library at connect as the direct mode has it:
  // TLS asked for is required (no plain fallback) and verifies the server unless turned off; a
  // pinned fingerprint fails the connect (the library checks only SHA-1 ones); the login methods
  // are restricted to those the direct mode would use (no pre-4.1 method unless allowed; SHA-256
  // methods only with TLS that authenticates the server, a key file or a key request allowed; clear
  // text only with TLS that authenticates the server).
  struct LoginPolicy {
    bool Tls = false;
    bool VerifyServer = true;
    std::string Fingerprint;
    bool AllowOldPassword = false;
    bool PublicKeyFile = false;
    bool AllowPublicKeyRequest = false;
  };
  // False when the library did not take one of the options (the connect must not go on).
  bool ApplyLoginPolicy(PMYSQL mysql);
  // The library socket of a connected session, or -1 (not connected, or no mysql_get_socket).
  int WatchSocket(PMYSQL mysql) const;
  std::function<bool()> AliveCheckFor(PMYSQL mysql) const;
  // The ping through the library's non-blocking interface, watched on this thread (TWatchedWait);
  // false when the library or the session cannot run it so (the caller then pings blocking).
  bool StepwisePing(PMYSQL mysql, int& result);
  // The session of a result (Connector/C's layout only; nullptr otherwise).
  PMYSQL ResultSession(PMYSQL_RES result) const;

  std::string library_name_;
  void* handle_ = nullptr;
  int last_load_error_ = 0;
  bool modern_3x_ = false;    // MariaDB Connector/C
  void* get_info_ = nullptr;  // Connector/C's mariadb_get_infov
  std::unique_ptr<Entries> entries_;
  mutable std::mutex load_lock_;
  mutable std::mutex handle_lock_;
  std::map<PMYSQL, OwnError> own_errors_;
  std::map<PMYSQL, unsigned> connect_waits_;  // MYSQL_OPT_CONNECT_TIMEOUT per session
  std::map<PMYSQL, ProbeTarget> probe_targets_;
  std::map<PMYSQL, LoginPolicy> login_policies_;
};

// The process-wide client-library facade.
TMySQLAPIClient& MySqlClientAPI();

}  // namespace zel
