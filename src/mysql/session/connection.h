// TMySQLConnection: one server session seen from the data access components. It chooses the facade
// (direct protocol by default, the client library when the direct property is off), takes its
// settings as numbered properties, opens and checks the session, selects the database, reports the
// last insert id and turns every failing facade call into EMyError. TMySQLTransaction runs the
// transaction statements on one connection.
//
// Errors: a failing call builds EMyError from the facade's mysql_errno/mysql_error and hands it to
// the error loop of the connection component (`ErrorLoop`, or `ErrorHook` only for an additional
// connection) with a fail flag that starts true; when the flag is still true the error is raised,
// otherwise the operation ends with the silent abort (EAbort). With neither set, the error is
// raised as it is.
//
// One thread uses a connection at a time; the facades themselves are process-wide.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datacore/sql_literals.h"
#include "datacore/variant.h"
#include "mysql/facade/api.h"
#include "mysql/protocol/session.h"  // TMyProtocol
#include "mysql/session/my_error.h"

namespace zel {

class TMyIOHandler;

// Property codes of the session settings.
enum TMyConnectionProp : int {
  prAutoCommit = 5,
  prConvertEOL = 28,
  prDisconnectedMode = 31,
  prDatabase = 38,
  prPort = 39,
  prEnableBCD = 41,
  prEnableFMTBCD = 42,
  prDefaultSortType = 48,
  prLastInsertId = 49,
  prUsername = 1,
  prConnectionTimeout = 1001,
  prCompress = 1007,
  prCharset = 1009,
  prProtocol = 1011,
  prUseUnicode = 1018,
  prEmbParams = 1019,
  prSSLCipher = 1020,
  prSSLCA = 1021,
  prSSLKey = 1022,
  prSSLCert = 1023,
  prEmbedded = 1030,
  prDirect = 1031,
  prCheckPrecision = 1032,
  prOptimizedBigInt = 1033,
  // TLS authenticates the server (on by default); a SHA-256 certificate fingerprint to pin; the
  // pre-4.1 password method allowed (off by default). New settings: also to be listed in the pool's
  // parameter table.
  prSSLVerifyServerCert = 1034,
  prSSLFingerprint = 1035,
  prAllowOldPassword = 1036,
};

class TMySQLTransaction;

class TMySQLConnection {
 public:
  // The connection component's error loop: may reconnect, re-execute, fire events; clears `fail`
  // when the error has been dealt with.
  using TErrorLoop = std::function<void(TMySQLConnection& connection, EMyError& error, bool& fail)>;
  // The component's error hook, the only handler an additional connection calls.
  using TErrorHook = std::function<void(EMyError& error, bool& fail)>;

  TMySQLConnection();
  ~TMySQLConnection();
  TMySQLConnection(const TMySQLConnection&) = delete;
  TMySQLConnection& operator=(const TMySQLConnection&) = delete;

  // Plain fields set by the connection component.
  std::string Server;
  std::string Username;
  std::string Password;
  TMyIOHandler* IOHandler = nullptr;  // handed to the direct facade at connect
  bool IsAdditional = false;          // an additional connection skips the error loop
  TErrorLoop ErrorLoop;
  TErrorHook ErrorHook;

  // Settings by property code; false for a code the session does not know (or cannot report).
  bool SetProp(int code, const TVariant& value);
  bool GetProp(int code, TVariant& value) const;
  // Copies all settings (not the session) from another connection.
  void Assign(const TMySQLConnection& source);

  void Connect();
  void Disconnect();
  // Pings twice; the outcome is kept as the valid flag. Never raises.
  bool CheckIsValid();
  // Gives a used session the state of a fresh connect: the server's reset-connection command (its
  // transaction rolled back, temporary tables, locks, user variables and session settings gone),
  // then the connection's character set, database and auto-commit setting again. False, raising
  // nothing, when the server or the client library has no such command or a step fails: the session
  // must then be discarded.
  bool ResetSession();
  void SetDatabase(const std::string& name);

  bool Connected() const { return connected_; }
  // True when the session's last call to the server ended with a lost connection (2006, 2013):
  // nothing more can be sent on it, not even a reset or a ping.
  bool LastCallLostConnection() const;
  bool Valid() const { return valid_; }
  void SetValid(bool valid) { valid_ = valid; }
  int64_t ConnectTime() const { return connect_time_; }
  // "major.minor.release", the full server text, and the numbers.
  std::string ServerVersion() const;
  const std::string& ServerVersionFull() const { return server_version_full_; }
  int ServerMajor() const { return server_major_; }
  int ServerMinor() const { return server_minor_; }
  int ServerRelease() const { return server_release_; }
  std::string ClientVersion();
  uint64_t LastInsertId() const;

  // Puts an explicitly chosen facade in place of the process-wide one the properties select (for
  // tools and tests); the next change of the direct or embedded property selects again. An open
  // session is closed first, as on every change of facade.
  void UseFacade(TMySQLAPI& api);

  // The facade in use and the session handle (null when not connected).
  TMySQLAPI& API() const { return *api_; }
  PMYSQL Handle() const { return handle_; }
  bool IsDirect() const;
  // How parameter values are rendered for this session right now: server version, Unicode, and
  // the server's NO_BACKSLASH_ESCAPES state from the last reply.
  TLiteralOptions LiteralOptions() const;
  // The server status flags of the last reply (0 when unknown).
  unsigned ServerStatus() const;

  // Runs a statement text and discards whatever results it produces (internal statements:
  // "SET NAMES", transaction statements). Errors raise through the error loop.
  void ExecuteInternal(std::string_view sql, const std::string& component = {});

  // The three error checks used after facade calls: raise when a handle result is null, when an
  // integer result is not 0, or when mysql_errno is not 0.
  void CheckNull(const void* result, const std::string& component = {});
  void Check(int result, const std::string& component = {});
  void CheckErrno(const std::string& component = {});
  // Builds EMyError from the session's last error and runs the error loop (see the top comment).
  [[noreturn]] void RaiseError(const std::string& component = {});
  [[noreturn]] void RaiseError(int code, const std::string& message, const std::string& component);

  TMySQLTransaction& InternalTransaction() { return *transaction_; }

  bool UseUnicode() const { return use_unicode_; }

 private:
  void SelectFacade();
  void ApplyCharset();
  // Tells the server the auto-commit setting (property 5; on by default, as the server starts).
  void ApplyAutoCommit();

  TMySQLAPI* api_ = nullptr;
  PMYSQL handle_ = nullptr;
  bool connected_ = false;
  bool valid_ = false;
  int64_t connect_time_ = 0;
  std::string server_version_full_;
  int server_major_ = 0, server_minor_ = 0, server_release_ = 0;

  bool auto_commit_ = true;
  bool convert_eol_ = false;
  bool disconnected_mode_ = false;
  std::string database_;
  int port_ = 3306;
  bool enable_bcd_ = false, enable_fmtbcd_ = false;
  int default_sort_type_ = 0;
  int connection_timeout_ = 15;
  bool compress_ = false;
  std::string charset_;
  int protocol_ = mpDefault;
  bool use_unicode_ = false;
  std::string embedded_params_;
  std::string ssl_cipher_, ssl_ca_, ssl_key_, ssl_cert_;
  bool ssl_verify_server_cert_ = true;
  std::string ssl_fingerprint_;
  bool allow_old_password_ = false;
  bool embedded_ = false;
  bool direct_ = true;
  bool check_precision_ = false;
  bool optimized_big_int_ = false;

  std::unique_ptr<TMySQLTransaction> transaction_;
};

enum TMyIsolationLevel : int {
  ilReadCommitted = 0,
  ilReadUnCommitted = 1,
  ilRepeatableRead = 2,
  ilSerializable = 3
};

class TMySQLTransaction {
 public:
  std::vector<TMySQLConnection*> Connections;
  int IsolationLevel = ilReadCommitted;
  bool ReadOnly = false;

  void StartTransaction();
  void Commit();
  void Rollback();
  void Savepoint(const std::string& name);
  void ReleaseSavepoint(const std::string& name);
  void RollbackToSavepoint(const std::string& name);

  // The statement StartTransaction runs for the isolation level (raises for an unknown level).
  static std::string StartStatement(int isolation_level);

 private:
  TMySQLConnection& TheConnection();
};

// The direct facade shared by every direct connection of the process.
TMySQLAPI& MySqlDirectFacade();

}  // namespace zel
