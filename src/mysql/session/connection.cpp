/*
 * Opens, configures and closes one MySQL session through a selected facade (the client library,
 * the direct mode, or none for the embedded setting), and turns failed facade calls into EMyError.
 * Connect initialises the facade, sets the connect options from the settings, connects, parses the
 * server version and then applies the character set and autocommit. A failure other than
 * EMyReconnect closes the half-open session. ExecuteInternal drains every result of its text.
 * RaiseError lets ErrorHook or ErrorLoop choose between throwing and Abort. Each connection owns a
 * transaction object that issues the transaction statements on its single active connection.
 */
#include "mysql/session/connection.h"

#include "mysql/facade/api_client.h"
#include "mysql/facade/api_direct.h"
#include "mysql/protocol/session.h"
#include "mysql/transport/reply_limit.h"
#include "mysql/wire/server_version.h"
#include "platform/tick_count.h"

namespace zel {
namespace {

// mysql_options code of the default character set (a text).
constexpr int kOptionSetCharsetName = 7;

// Turns backslashes into forward slashes for the TLS file paths, so "C:\certs\ca.pem" becomes
// "C:/certs/ca.pem".
std::string Slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

TMySQLAPI& MySqlDirectFacade() {
  // A function-local static: one direct facade, created on first use and shared by every
  // connection that selects it.
  static TMySQLAPIDirect api;
  return api;
}

TMySQLConnection::TMySQLConnection() : transaction_(std::make_unique<TMySQLTransaction>()) {
  // Each connection starts as the only member of its own transaction, which is what TheConnection
  // requires.
  transaction_->Connections.push_back(this);
  SelectFacade();
}

TMySQLConnection::~TMySQLConnection() {
  try {
    Disconnect();
  } catch (...) {
  }
}

void TMySQLConnection::SelectFacade() {
  // A session belongs to the facade that opened it: close it before another facade takes over.
  if (handle_ != nullptr) Disconnect();
  if (settings_.Embedded)
    api_ = nullptr;  // the embedded server library is not part of this system
  else if (settings_.Direct)
    api_ = &MySqlDirectFacade();
  else
    api_ = &MySqlClientAPI();
}

void TMySQLConnection::UseFacade(TMySQLAPI& api) {
  if (handle_ != nullptr) Disconnect();
  api_ = &api;
}

// The test is on the facade's dynamic type, so a direct facade installed through UseFacade also
// counts as direct.
bool TMySQLConnection::IsDirect() const { return dynamic_cast<TMySQLAPIDirect*>(api_) != nullptr; }

bool TMySQLConnection::SetProp(int code, const TVariant& value) {
  const TSessionSetting* setting = FindSessionSetting(code);
  if (setting == nullptr) return false;
  // The database name bypasses SetSettingValue, so that SetDatabase can compare it with the old
  // value and select it on a live session.
  if (code == prDatabase) {
    SetDatabase(value.AsString());
    return true;
  }
  // `changed` makes a live session re-apply autocommit or the character set only when the value
  // really differs.
  const bool changed = SetSettingValue(settings_, *setting, value);
  switch (code) {
    case prAutoCommit:
      if (changed && connected_) ApplyAutoCommit();
      break;
    case prUseUnicode:
      if (changed && connected_) ApplyCharset();
      break;
    case prEmbedded:
    // Changing the facade closes any open session (see SelectFacade).
    case prDirect: SelectFacade(); break;
    default: break;
  }
  return true;
}

bool TMySQLConnection::GetProp(int code, TVariant& value) const {
  switch (code) {
    case prUsername: value = Username; return true;
    case prLastInsertId: value = static_cast<int64_t>(LastInsertId()); return true;
    default: break;
  }
  const TSessionSetting* setting = FindSessionSetting(code);
  if (setting == nullptr) return false;
  value = SettingValue(settings_, *setting);
  return true;
}

void TMySQLConnection::Assign(const TMySQLConnection& s) {
  Server = s.Server;
  Username = s.Username;
  Password = s.Password;
  IOHandler = s.IOHandler;
  settings_ = s.settings_;
  // No handle or connection state is copied. The facade is selected again from the copied
  // settings, which closes any session this object had open.
  SelectFacade();
}

void TMySQLConnection::Connect() {
  if (connected_) return;
  server_version_full_.clear();
  server_major_ = server_minor_ = server_release_ = 0;
  if (api_ == nullptr) throw EDbError(0, "Embedded server library is not available");
  try {
    api_->Initialize();
    // A handle left over without a completed connect is closed before a new one is made.
    if (handle_ != nullptr) Disconnect();
    handle_ = api_->mysql_init(nullptr);
    CheckNull(handle_);

    const bool client41 = IsClient41(api_->ClientStructVersion);
    unsigned timeout = static_cast<unsigned>(BoundedHandshakeWait(settings_.ConnectionTimeout));
    api_->mysql_options(handle_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    if (auto* direct = dynamic_cast<TMySQLAPIDirect*>(api_);
        direct != nullptr && IOHandler != nullptr)
      direct->SetIOHandler(handle_, IOHandler);
    // The system's text is single-byte Windows-1252 (the server's "latin1"). The direct mode says
    // so in its handshake; a client library may default to a multi-byte character set instead,
    // which would turn every accented byte into '?', so it is told the same unless the settings
    // choose a character set themselves.
    if (!IsDirect() && !settings_.UseUnicode && settings_.Charset.empty())
      api_->mysql_options(handle_, kOptionSetCharsetName, "latin1");
    // Secure authentication is on unless the settings allow old passwords.
    const bool secure_auth = !settings_.AllowOldPassword;
    api_->mysql_options(handle_, MYSQL_SECURE_AUTH, &secure_auth);
    const int protocol = settings_.Protocol;
    if (protocol == mpSSL) {
      api_->mysql_ssl_set(handle_, Slashes(settings_.SSLKey), Slashes(settings_.SSLCert),
                          Slashes(settings_.SSLCA), "", settings_.SSLCipher);
      const bool verify = settings_.SSLVerifyServerCert;
      api_->mysql_options(handle_, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
      if (!settings_.SSLFingerprint.empty())
        api_->mysql_options(handle_, MARIADB_OPT_TLS_PEER_FP, settings_.SSLFingerprint.c_str());
    } else if (protocol != mpDefault) {
      // A 4.1-style client takes the protocol as a number and rejects values outside
      // mpTCP..mpMemory. An older client only knows the named pipe option, and any other protocol
      // gets no option there.
      if (client41) {
        if (protocol < mpTCP || protocol > mpMemory) throw EDbError(0, "Wrong protocol");
        unsigned option = static_cast<unsigned>(protocol);
        api_->mysql_options(handle_, MYSQL_OPT_PROTOCOL, &option);
      } else if (protocol == mpPipe) {
        api_->mysql_options(handle_, MYSQL_OPT_NAMED_PIPE, nullptr);
      }
    }

    // The client library takes its read and write timeouts at connect only: every reply of the
    // session waits as the caller's timeouts say, a frozen server being found out by the liveness
    // check (transport/reply_limit.h).
    if (!IsDirect()) api_->SetTimeout(handle_, 0);

    // Found rows makes the rows affected of an UPDATE count the matched rows. Multi-statements are
    // enabled only for 4.1-style clients, and StartStatement's "SET ...; BEGIN" texts need them.
    unsigned long flags = kFlagFoundRows;
    if (settings_.Compress) flags |= kFlagCompress;
    if (client41) flags |= kFlagMultiStatements;
    PMYSQL connected = api_->mysql_real_connect(handle_, Server.empty() ? "localhost" : Server,
                                                Username, Password, settings_.Database,
                                                static_cast<unsigned>(settings_.Port), "", flags);
    // RaiseError may throw. The catch below then closes the half-open session.
    if (connected == nullptr) RaiseError();

    connected_ = true;
    connect_time_ = TickCountMs();
    valid_ = true;

    server_version_full_ = api_->mysql_get_server_info(handle_);
    const TMySqlVersion v = ParseMySqlVersion(server_version_full_);
    server_major_ = v.Major;
    server_minor_ = v.Minor;
    server_release_ = v.Release;
    // The statements of the connect itself are bounded by the connection timeout; afterwards
    // commands wait as long as they need (the command's own timeout applies when it sets one),
    // never longer than a frozen server takes to be found out (transport/reply_limit.h).
    if (IsDirect()) api_->SetTimeout(handle_, settings_.ConnectionTimeout);
    ApplyCharset();
    // A new session commits each statement on its own (the server's default).
    if (!settings_.AutoCommit) ApplyAutoCommit();
    if (IsDirect()) api_->SetTimeout(handle_, 0);
  } catch (const EMyReconnect&) {
    throw;
  } catch (...) {
    try {
      Disconnect();
    } catch (...) {
    }
    throw;
  }
}

void TMySQLConnection::ApplyCharset() {
  // Servers before 4.1 (for example 4.0.27: major 4, minor 0) get no SET NAMES, and UseUnicode is
  // switched off in the settings.
  if (server_major_ < 4 || (server_major_ == 4 && server_minor_ == 0)) {
    settings_.UseUnicode = false;
    return;
  }
  if (settings_.UseUnicode)
    ExecuteInternal("SET NAMES utf8");
  else if (!settings_.Charset.empty())
    ExecuteInternal("SET NAMES " + settings_.Charset);
}

void TMySQLConnection::ApplyAutoCommit() {
  ExecuteInternal(settings_.AutoCommit ? "SET AUTOCOMMIT=1" : "SET AUTOCOMMIT=0");
}

void TMySQLConnection::Disconnect() {
  // The handle is cleared before mysql_close, so an exception from the close leaves nothing to
  // close again.
  if (handle_ != nullptr && api_ != nullptr) {
    PMYSQL handle = handle_;
    handle_ = nullptr;
    connected_ = false;
    api_->mysql_close(handle);
  }
  handle_ = nullptr;
  connected_ = false;
}

bool TMySQLConnection::CheckIsValid() {
  bool ok = false;
  try {
    // The session counts as valid only when both pings return 0. An exception counts as invalid,
    // and valid_ records the outcome.
    ok = api_ != nullptr && handle_ != nullptr && api_->mysql_ping(handle_) == 0 &&
         api_->mysql_ping(handle_) == 0;
  } catch (...) {
    ok = false;
  }
  valid_ = ok;
  return ok;
}

bool TMySQLConnection::LastCallLostConnection() const {
  if (api_ == nullptr || handle_ == nullptr) return false;
  return IsBrokenLinkError(static_cast<int>(api_->mysql_errno(handle_)));
}

bool TMySQLConnection::ResetSession() {
  if (!connected_ || handle_ == nullptr || api_ == nullptr) return false;
  try {
    // Any failed step returns false and leaves the caller to decide what to do with the session.
    if (api_->mysql_reset_connection(handle_) != 0) return false;
    // The reset also drops the character set the connect chose (the handshake's, or SET NAMES).
    const std::string names = settings_.UseUnicode        ? "utf8"
                              : settings_.Charset.empty() ? "latin1"
                                                          : settings_.Charset;
    if (api_->mysql_real_query(handle_, "SET NAMES " + names) != 0) return false;
    if (!settings_.Database.empty() && api_->mysql_select_db(handle_, settings_.Database) != 0)
      return false;
    if (!settings_.AutoCommit && api_->mysql_real_query(handle_, "SET AUTOCOMMIT=0") != 0)
      return false;
  } catch (...) {
    return false;
  }
  return true;
}

void TMySQLConnection::SetDatabase(const std::string& name) {
  // The same name does nothing. An empty name is stored, but no database is selected.
  if (name == settings_.Database) return;
  settings_.Database = name;
  if (connected_ && !settings_.Database.empty())
    Check(api_->mysql_select_db(handle_, settings_.Database));
}

std::string TMySQLConnection::ServerVersion() const {
  return std::to_string(server_major_) + "." + std::to_string(server_minor_) + "." +
         std::to_string(server_release_);
}

std::string TMySQLConnection::ClientVersion() {
  if (api_ == nullptr) return {};
  api_->Initialize();
  return api_->mysql_get_client_info();
}

uint64_t TMySQLConnection::LastInsertId() const {
  if (api_ == nullptr || handle_ == nullptr) return 0;
  return api_->mysql_insert_id(handle_);
}

unsigned TMySQLConnection::ServerStatus() const {
  if (api_ == nullptr || handle_ == nullptr) return 0;
  return api_->ServerStatus(handle_);
}

TLiteralOptions TMySQLConnection::LiteralOptions() const {
  TLiteralOptions options;
  options.ServerMajorVersion = server_major_;
  options.UseUnicode = settings_.UseUnicode;
  // Taken from the server status flags as last reported, so literals follow the session's
  // backslash mode.
  options.NoBackslashEscapes = (ServerStatus() & kServerStatusNoBackslashEscapes) != 0;
  return options;
}

void TMySQLConnection::ExecuteInternal(std::string_view sql, const std::string& component) {
  if (handle_ == nullptr) throw EDbError(0, "Connection is not active", component);
  Check(api_->mysql_real_query(handle_, sql), component);
  // Drains every result of a possibly multi-statement text, fetching and dropping the rows. A null
  // result while the field count is non-zero means the result could not be opened, and it raises.
  for (;;) {
    PMYSQL_RES result = api_->mysql_use_result(handle_);
    if (result != nullptr) {
      while (api_->mysql_fetch_row(result) != nullptr) {
      }
      const unsigned code = api_->mysql_errno(handle_);
      api_->mysql_free_result(result);
      if (code != 0) RaiseError(component);
    } else if (api_->mysql_field_count(handle_) != 0) {
      RaiseError(component);
    }
    if (!api_->mysql_more_results(handle_)) break;
    const int next = api_->mysql_next_result(handle_);
    if (next > 0) RaiseError(component);
    if (next < 0) break;
  }
}

void TMySQLConnection::CheckNull(const void* result, const std::string& component) {
  if (result == nullptr) RaiseError(component);
}

void TMySQLConnection::Check(int result, const std::string& component) {
  if (result != 0) RaiseError(component);
}

void TMySQLConnection::CheckErrno(const std::string& component) {
  if (api_ != nullptr && handle_ != nullptr && api_->mysql_errno(handle_) != 0)
    RaiseError(component);
}

void TMySQLConnection::RaiseError(const std::string& component) {
  int code = 0;
  std::string message;
  if (api_ != nullptr && handle_ != nullptr) {
    code = static_cast<int>(api_->mysql_errno(handle_));
    message = api_->mysql_error(handle_);
  }
  // A failed call is an error even when the facade has no number or text for it.
  if (code == 0) code = 2000;
  if (message.empty()) message = "Unknown MySQL error";
  RaiseError(code, message, component);
}

void TMySQLConnection::RaiseError(int code, const std::string& message,
                                  const std::string& component) {
  EMyError error(code, message, component);
  bool fail = true;
  // Additional sessions, such as Break's KILL session, consult ErrorHook, the others ErrorLoop. A
  // handler that sets `fail` to false makes this call Abort() instead of throwing.
  if (IsAdditional) {
    if (ErrorHook) ErrorHook(error, fail);
  } else if (ErrorLoop) {
    ErrorLoop(*this, error, fail);
  }
  if (fail) throw error;
  Abort();
}

// ---- transactions ----

std::string TMySQLTransaction::StartStatement(int isolation_level) {
  // Each text is two statements, so it relies on the multi-statement flag set at connect.
  switch (isolation_level) {
    case ilReadCommitted: return "SET TRANSACTION ISOLATION LEVEL READ COMMITTED; BEGIN";
    case ilReadUnCommitted: return "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED; BEGIN";
    case ilRepeatableRead: return "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ; BEGIN";
    case ilSerializable: return "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE; BEGIN";
    default: throw EDbError(0, "Unsupported transaction isolation level");
  }
}

TMySQLConnection& TMySQLTransaction::TheConnection() {
  if (Connections.empty()) throw EDbError(0, "There are no connections in the transaction");
  // Transaction statements go to exactly one connection. A list with several connections is
  // refused.
  if (Connections.size() > 1) throw EDbError(0, "multiple transaction");
  TMySQLConnection* c = Connections.front();
  if (c == nullptr || !c->Connected())
    throw EDbError(0, "One of the connections in the transaction is not active");
  return *c;
}

void TMySQLTransaction::StartTransaction() {
  // Read-only transactions are refused before anything is sent.
  if (ReadOnly) throw EDbError(0, "Readonly transactions are not supported by the database");
  const std::string sql = StartStatement(IsolationLevel);
  TheConnection().ExecuteInternal(sql);
}

void TMySQLTransaction::Commit() { TheConnection().ExecuteInternal("COMMIT"); }
void TMySQLTransaction::Rollback() { TheConnection().ExecuteInternal("ROLLBACK"); }
void TMySQLTransaction::Savepoint(const std::string& name) {
  TheConnection().ExecuteInternal("SAVEPOINT " + name);
}
void TMySQLTransaction::ReleaseSavepoint(const std::string& name) {
  TheConnection().ExecuteInternal("RELEASE SAVEPOINT " + name);
}
void TMySQLTransaction::RollbackToSavepoint(const std::string& name) {
  TheConnection().ExecuteInternal("ROLLBACK TO SAVEPOINT " + name);
}

}  // namespace zel
