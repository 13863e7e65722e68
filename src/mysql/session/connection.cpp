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

std::string Slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

TMySQLAPI& MySqlDirectFacade() {
  static TMySQLAPIDirect api;
  return api;
}

TMySQLConnection::TMySQLConnection() : transaction_(std::make_unique<TMySQLTransaction>()) {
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
  if (embedded_)
    api_ = nullptr;  // the embedded server library is not part of this system
  else if (direct_)
    api_ = &MySqlDirectFacade();
  else
    api_ = &MySqlClientAPI();
}

void TMySQLConnection::UseFacade(TMySQLAPI& api) {
  if (handle_ != nullptr) Disconnect();
  api_ = &api;
}

bool TMySQLConnection::IsDirect() const { return dynamic_cast<TMySQLAPIDirect*>(api_) != nullptr; }

bool TMySQLConnection::SetProp(int code, const TVariant& value) {
  switch (code) {
    case prAutoCommit: {
      const bool on = value.AsBoolean();
      if (on != auto_commit_) {
        auto_commit_ = on;
        if (connected_) ApplyAutoCommit();
      }
      return true;
    }
    case prConvertEOL: convert_eol_ = value.AsBoolean(); return true;
    case prDisconnectedMode: disconnected_mode_ = value.AsBoolean(); return true;
    case prDatabase: SetDatabase(value.AsString()); return true;
    case prPort: port_ = static_cast<int>(value.AsInt64()); return true;
    case prEnableBCD: enable_bcd_ = value.AsBoolean(); return true;
    case prEnableFMTBCD: enable_fmtbcd_ = value.AsBoolean(); return true;
    case prDefaultSortType: default_sort_type_ = static_cast<int>(value.AsInt64()); return true;
    case prConnectionTimeout: connection_timeout_ = static_cast<int>(value.AsInt64()); return true;
    case prCompress: compress_ = value.AsBoolean(); return true;
    case prCharset: charset_ = value.AsString(); return true;
    case prProtocol: protocol_ = static_cast<int>(value.AsInt64()); return true;
    case prUseUnicode: {
      const bool on = value.AsBoolean();
      if (on != use_unicode_) {
        use_unicode_ = on;
        if (connected_) ApplyCharset();
      }
      return true;
    }
    case prEmbParams: {
      // One parameter per line, each trimmed.
      std::string text = value.AsString(), out, line;
      auto flush = [&] {
        const size_t b = line.find_first_not_of(" \t\r");
        const size_t e = line.find_last_not_of(" \t\r");
        if (b != std::string::npos) out += line.substr(b, e - b + 1) + "\n";
        line.clear();
      };
      for (char c : text) {
        if (c == '\n')
          flush();
        else
          line.push_back(c);
      }
      flush();
      embedded_params_ = out;
      return true;
    }
    case prSSLCipher: ssl_cipher_ = value.AsString(); return true;
    case prSSLCA: ssl_ca_ = value.AsString(); return true;
    case prSSLKey: ssl_key_ = value.AsString(); return true;
    case prSSLCert: ssl_cert_ = value.AsString(); return true;
    case prSSLVerifyServerCert: ssl_verify_server_cert_ = value.AsBoolean(); return true;
    case prSSLFingerprint: ssl_fingerprint_ = value.AsString(); return true;
    case prAllowOldPassword: allow_old_password_ = value.AsBoolean(); return true;
    case prEmbedded:
      embedded_ = value.AsBoolean();
      SelectFacade();
      return true;
    case prDirect:
      direct_ = value.AsBoolean();
      SelectFacade();
      return true;
    case prCheckPrecision: check_precision_ = value.AsBoolean(); return true;
    case prOptimizedBigInt: optimized_big_int_ = value.AsBoolean(); return true;
    default: return false;
  }
}

bool TMySQLConnection::GetProp(int code, TVariant& value) const {
  switch (code) {
    case prUsername: value = Username; return true;
    case prDatabase: value = database_; return true;
    case prPort: value = port_; return true;
    case prLastInsertId: value = static_cast<int64_t>(LastInsertId()); return true;
    case prAutoCommit: value = auto_commit_; return true;
    case prConvertEOL: value = convert_eol_; return true;
    // The record sets read these: every row at once when the session closes after each operation,
    // and the string comparison of local sorting.
    case prDisconnectedMode: value = disconnected_mode_; return true;
    case prDefaultSortType: value = default_sort_type_; return true;
    case prConnectionTimeout: value = connection_timeout_; return true;
    case prCompress: value = compress_; return true;
    case prUseUnicode: value = use_unicode_; return true;
    // The column mapping of the record sets reads these.
    case prEnableBCD: value = enable_bcd_; return true;
    case prEnableFMTBCD: value = enable_fmtbcd_; return true;
    case prCheckPrecision: value = check_precision_; return true;
    case prOptimizedBigInt: value = optimized_big_int_; return true;
    default: return false;
  }
}

void TMySQLConnection::Assign(const TMySQLConnection& s) {
  Server = s.Server;
  Username = s.Username;
  Password = s.Password;
  IOHandler = s.IOHandler;
  auto_commit_ = s.auto_commit_;
  convert_eol_ = s.convert_eol_;
  disconnected_mode_ = s.disconnected_mode_;
  database_ = s.database_;
  port_ = s.port_;
  enable_bcd_ = s.enable_bcd_;
  enable_fmtbcd_ = s.enable_fmtbcd_;
  default_sort_type_ = s.default_sort_type_;
  connection_timeout_ = s.connection_timeout_;
  compress_ = s.compress_;
  charset_ = s.charset_;
  protocol_ = s.protocol_;
  use_unicode_ = s.use_unicode_;
  embedded_params_ = s.embedded_params_;
  ssl_cipher_ = s.ssl_cipher_;
  ssl_ca_ = s.ssl_ca_;
  ssl_key_ = s.ssl_key_;
  ssl_cert_ = s.ssl_cert_;
  ssl_verify_server_cert_ = s.ssl_verify_server_cert_;
  ssl_fingerprint_ = s.ssl_fingerprint_;
  allow_old_password_ = s.allow_old_password_;
  embedded_ = s.embedded_;
  direct_ = s.direct_;
  check_precision_ = s.check_precision_;
  optimized_big_int_ = s.optimized_big_int_;
  SelectFacade();
}

void TMySQLConnection::Connect() {
  if (connected_) return;
  server_version_full_.clear();
  server_major_ = server_minor_ = server_release_ = 0;
  if (api_ == nullptr) throw EDbError(0, "Embedded server library is not available");
  try {
    api_->Initialize();
    if (handle_ != nullptr) Disconnect();
    handle_ = api_->mysql_init(nullptr);
    CheckNull(handle_);

    const bool client41 = IsClient41(api_->ClientStructVersion);
    unsigned timeout = static_cast<unsigned>(BoundedHandshakeWait(connection_timeout_));
    api_->mysql_options(handle_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    if (auto* direct = dynamic_cast<TMySQLAPIDirect*>(api_);
        direct != nullptr && IOHandler != nullptr)
      direct->SetIOHandler(handle_, IOHandler);
    // The system's text is single-byte Windows-1252 (the server's "latin1"). The direct mode says
    // so in its handshake; a client library may default to a multi-byte character set instead,
    // which would turn every accented byte into '?', so it is told the same unless the settings
    // choose a character set themselves.
    if (!IsDirect() && !use_unicode_ && charset_.empty())
      api_->mysql_options(handle_, kOptionSetCharsetName, "latin1");
    const bool secure_auth = !allow_old_password_;
    api_->mysql_options(handle_, MYSQL_SECURE_AUTH, &secure_auth);
    if (protocol_ == mpSSL) {
      api_->mysql_ssl_set(handle_, Slashes(ssl_key_), Slashes(ssl_cert_), Slashes(ssl_ca_), "",
                          ssl_cipher_);
      const bool verify = ssl_verify_server_cert_;
      api_->mysql_options(handle_, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
      if (!ssl_fingerprint_.empty())
        api_->mysql_options(handle_, MARIADB_OPT_TLS_PEER_FP, ssl_fingerprint_.c_str());
    } else if (protocol_ != mpDefault) {
      if (client41) {
        if (protocol_ < mpTCP || protocol_ > mpMemory) throw EDbError(0, "Wrong protocol");
        unsigned protocol = static_cast<unsigned>(protocol_);
        api_->mysql_options(handle_, MYSQL_OPT_PROTOCOL, &protocol);
      } else if (protocol_ == mpPipe) {
        api_->mysql_options(handle_, MYSQL_OPT_NAMED_PIPE, nullptr);
      }
    }

    // The client library takes its read and write timeouts at connect only: every reply of the
    // session waits as the caller's timeouts say, a frozen server being found out by the liveness
    // check (transport/reply_limit.h).
    if (!IsDirect()) api_->SetTimeout(handle_, 0);

    unsigned long flags = kFlagFoundRows;
    if (compress_) flags |= kFlagCompress;
    if (client41) flags |= kFlagMultiStatements;
    PMYSQL connected =
        api_->mysql_real_connect(handle_, Server.empty() ? "localhost" : Server, Username, Password,
                                 database_, static_cast<unsigned>(port_), "", flags);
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
    if (IsDirect()) api_->SetTimeout(handle_, connection_timeout_);
    ApplyCharset();
    // A new session commits each statement on its own (the server's default).
    if (!auto_commit_) ApplyAutoCommit();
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
  if (server_major_ < 4 || (server_major_ == 4 && server_minor_ == 0)) {
    use_unicode_ = false;
    return;
  }
  if (use_unicode_)
    ExecuteInternal("SET NAMES utf8");
  else if (!charset_.empty())
    ExecuteInternal("SET NAMES " + charset_);
}

void TMySQLConnection::ApplyAutoCommit() {
  ExecuteInternal(auto_commit_ ? "SET AUTOCOMMIT=1" : "SET AUTOCOMMIT=0");
}

void TMySQLConnection::Disconnect() {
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
  constexpr unsigned kServerGone = 2006, kServerLost = 2013;
  const unsigned code = api_->mysql_errno(handle_);
  return code == kServerGone || code == kServerLost;
}

bool TMySQLConnection::ResetSession() {
  if (!connected_ || handle_ == nullptr || api_ == nullptr) return false;
  try {
    if (api_->mysql_reset_connection(handle_) != 0) return false;
    // The reset also drops the character set the connect chose (the handshake's, or SET NAMES).
    const std::string names = use_unicode_ ? "utf8" : charset_.empty() ? "latin1" : charset_;
    if (api_->mysql_real_query(handle_, "SET NAMES " + names) != 0) return false;
    if (!database_.empty() && api_->mysql_select_db(handle_, database_) != 0) return false;
    if (!auto_commit_ && api_->mysql_real_query(handle_, "SET AUTOCOMMIT=0") != 0) return false;
  } catch (...) {
    return false;
  }
  return true;
}

void TMySQLConnection::SetDatabase(const std::string& name) {
  if (name == database_) return;
  database_ = name;
  if (connected_ && !database_.empty()) Check(api_->mysql_select_db(handle_, database_));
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
  options.UseUnicode = use_unicode_;
  options.NoBackslashEscapes = (ServerStatus() & kServerStatusNoBackslashEscapes) != 0;
  return options;
}

void TMySQLConnection::ExecuteInternal(std::string_view sql, const std::string& component) {
  if (handle_ == nullptr) throw EDbError(0, "Connection is not active", component);
  Check(api_->mysql_real_query(handle_, sql), component);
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
  if (Connections.size() > 1) throw EDbError(0, "multiple transaction");
  TMySQLConnection* c = Connections.front();
  if (c == nullptr || !c->Connected())
    throw EDbError(0, "One of the connections in the transaction is not active");
  return *c;
}

void TMySQLTransaction::StartTransaction() {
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
