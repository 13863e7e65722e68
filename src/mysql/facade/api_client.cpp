#include "mysql/facade/api_client.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// The client library's public interface: its declarations give the exact type of every entry point
// (only through decltype, nothing is linked) and its field structure is the modern layout.
#include <mariadb/mysql.h>

#include "mysql/facade/reply_watch.h"
#include "mysql/protocol/session.h"
#include "mysql/wire/client_errors.h"
#include "mysql/wire/server_version.h"
#include "platform/host_lookup.h"
#include "platform/number_text.h"
#include "platform/socket_errors.h"
#include "platform/timed_connect.h"

// Entry points of older client libraries that the installed header no longer declares; only their
// types are used here.
extern "C" {
MYSQL_RES* mysql_stmt_prepare_result(MYSQL_STMT*);
MYSQL_RES* mysql_stmt_param_metadata(MYSQL_STMT*);
}

namespace zel {
namespace {

constexpr const char* kDefaultLibraryName = "libmariadb.so.3";

std::string& ProcessLibraryName() {
  static std::string name;
  return name;
}

std::mutex& ProcessLibraryNameLock() {
  static std::mutex lock;
  return lock;
}

// Field structure of a 3.23 client library.
struct FieldV1 {
  char* name;
  char* table;
  char* def;
  enum_field_types type;
  unsigned int length;
  unsigned int max_length;
  unsigned int flags;
  unsigned int decimals;
};

// Field structure of a 4.0 client library.
struct FieldV2 {
  char* name;
  char* table;
  char* org_table;
  char* db;
  char* def;
  unsigned long length;
  unsigned long max_length;
  unsigned int flags;
  unsigned int decimals;
  enum_field_types type;
};

std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }
const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

MYSQL* My(PMYSQL handle) { return static_cast<MYSQL*>(handle); }
MYSQL_RES* Res(PMYSQL_RES handle) { return static_cast<MYSQL_RES*>(handle); }
MYSQL_STMT* Stmt(PMYSQL_STMT handle) { return static_cast<MYSQL_STMT*>(handle); }
MYSQL_ROW Row(PMYSQL_ROW handle) { return static_cast<MYSQL_ROW>(handle); }

}  // namespace

void SetMySqlClientLibraryName(std::string name) {
  std::lock_guard<std::mutex> guard(ProcessLibraryNameLock());
  ProcessLibraryName() = std::move(name);
}

std::string MySqlClientLibraryName() {
  std::lock_guard<std::mutex> guard(ProcessLibraryNameLock());
  return ProcessLibraryName().empty() ? std::string(kDefaultLibraryName) : ProcessLibraryName();
}

// X-macro of every library function the facade binds, by name.
// clang-format off
#define ZEL_CLIENT_FUNCTIONS(X)                                                                   \
  X(mysql_num_fields) X(mysql_fetch_field_direct) X(mysql_field_count) X(mysql_affected_rows)    \
  X(mysql_insert_id) X(mysql_errno) X(mysql_error) X(mysql_info) X(mysql_thread_id)              \
  X(mysql_character_set_name) X(mysql_init) X(mysql_ssl_set) X(mysql_real_connect)               \
  X(mysql_close) X(mysql_select_db) X(mysql_real_query) X(mysql_kill) X(mysql_ping)              \
  X(mysql_get_server_info) X(mysql_get_client_info) X(mysql_get_host_info) X(mysql_use_result)   \
  X(mysql_options) X(mysql_free_result) X(mysql_fetch_row) X(mysql_fetch_lengths)                \
  X(mysql_server_init) X(mysql_server_end) X(mysql_stmt_init) X(mysql_stmt_prepare)              \
  X(mysql_stmt_execute) X(mysql_stmt_param_count) X(mysql_stmt_bind_param)                      \
  X(mysql_stmt_bind_result) X(mysql_stmt_field_count) X(mysql_stmt_close)                        \
  X(mysql_stmt_free_result) X(mysql_stmt_errno) X(mysql_stmt_error) X(mysql_stmt_fetch)          \
  X(mysql_stmt_fetch_column) X(mysql_stmt_send_long_data) X(mysql_stmt_prepare_result)           \
  X(mysql_stmt_result_metadata) X(mysql_stmt_param_metadata) X(mysql_stmt_affected_rows)         \
  X(mysql_stmt_store_result) X(mysql_more_results) X(mysql_next_result) X(mysql_reset_connection) \
  X(mysql_sqlstate) X(mysql_get_socket)
// clang-format on

struct TMySQLAPIClient::Entries {
#define ZEL_ENTRY(fn) decltype(&::fn) fn = nullptr;
  ZEL_CLIENT_FUNCTIONS(ZEL_ENTRY)
#undef ZEL_ENTRY
};

TMySQLAPIClient::TMySQLAPIClient(std::string library_name)
    : library_name_(std::move(library_name)), entries_(std::make_unique<Entries>()) {}

TMySQLAPIClient::~TMySQLAPIClient() { Unload(); }

std::string TMySQLAPIClient::LibraryName() const {
  return library_name_.empty() ? MySqlClientLibraryName() : library_name_;
}

bool TMySQLAPIClient::Loaded() const {
  std::lock_guard<std::mutex> guard(load_lock_);
  return handle_ != nullptr;
}

void TMySQLAPIClient::Load() {
  std::lock_guard<std::mutex> guard(load_lock_);
  if (handle_ != nullptr) return;
  const std::string name = LibraryName();
  errno = 0;
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    last_load_error_ = errno != 0 ? errno : ENOENT;
    throw EOSError("MySQL client library couldn't be loaded. Please place " + name +
                       " file to system folder (included to PATH) or to the folder with "
                       "executable unit of main program.",
                   last_load_error_);
  }
  last_load_error_ = 0;
  Entries entries;
#define ZEL_RESOLVE(fn) entries.fn = reinterpret_cast<decltype(entries.fn)>(::dlsym(handle, #fn));
  ZEL_CLIENT_FUNCTIONS(ZEL_RESOLVE)
#undef ZEL_RESOLVE
  *entries_ = entries;
  get_info_ = ::dlsym(handle, "mariadb_get_infov");
  modern_3x_ = get_info_ != nullptr;
  handle_ = handle;
}

void TMySQLAPIClient::Unload() {
  std::lock_guard<std::mutex> guard(load_lock_);
  if (handle_ == nullptr) return;
  // The library's own global state (character sets, plugins) is released by its end call before
  // the file is unmapped; the embedded variant ends its server the same way.
  if (entries_->mysql_server_end != nullptr) entries_->mysql_server_end();
  ::dlclose(handle_);
  handle_ = nullptr;
  *entries_ = Entries{};
  get_info_ = nullptr;
  modern_3x_ = false;
}

void TMySQLAPIClient::Initialize() {
  Load();
  ClientVersion = mysql_get_client_info();
  ClientStructVersion = ClientStructureVersion(ClientVersion, modern_3x_);
}

// The entry point, or the "not linked" error when the library lacks it (or is not loaded).
#define ZEL_CALL(fn)                                                                         \
  (entries_->fn != nullptr                                                                   \
       ? entries_->fn                                                                        \
       : throw Exception("MySQL API function is not linked. You should update MySQL client " \
                         "library (" +                                                       \
                         LibraryName() + ")."))

unsigned TMySQLAPIClient::mysql_num_fields(PMYSQL_RES result) {
  return ZEL_CALL(mysql_num_fields)(Res(result));
}

const void* TMySQLAPIClient::mysql_fetch_field_direct(PMYSQL_RES result, unsigned index) {
  return ZEL_CALL(mysql_fetch_field_direct)(Res(result), index);
}

unsigned TMySQLAPIClient::mysql_field_count(PMYSQL mysql) {
  return ZEL_CALL(mysql_field_count)(My(mysql));
}

my_ulonglong TMySQLAPIClient::mysql_affected_rows(PMYSQL mysql) {
  return ZEL_CALL(mysql_affected_rows)(My(mysql));
}

my_ulonglong TMySQLAPIClient::mysql_insert_id(PMYSQL mysql) {
  return ZEL_CALL(mysql_insert_id)(My(mysql));
}

unsigned TMySQLAPIClient::mysql_errno(PMYSQL mysql) {
  if (const auto own = FindOwnError(mysql)) return own->Code;
  return ZEL_CALL(mysql_errno)(My(mysql));
}

std::string TMySQLAPIClient::mysql_error(PMYSQL mysql) {
  if (const auto own = FindOwnError(mysql)) return own->Text;
  // A lost connection reads the same in both modes (the library words it its own way).
  constexpr unsigned kLostConnection = 2013;
  if (ZEL_CALL(mysql_errno)(My(mysql)) == kLostConnection)
    return MySqlClientErrorText(kLostConnection);
  return Text(ZEL_CALL(mysql_error)(My(mysql)));
}

std::string TMySQLAPIClient::mysql_sqlstate(PMYSQL mysql) {
  // An error of our own (a name that does not resolve, a connect that timed out) is a client
  // error, whose state is the general one; the library's state is still that of its last call.
  if (FindOwnError(mysql)) return "HY000";
  return Text(ZEL_CALL(mysql_sqlstate)(My(mysql)));
}

std::string TMySQLAPIClient::mysql_info(PMYSQL mysql) {
  return Text(ZEL_CALL(mysql_info)(My(mysql)));
}

unsigned long TMySQLAPIClient::mysql_thread_id(PMYSQL mysql) {
  return ZEL_CALL(mysql_thread_id)(My(mysql));
}

std::string TMySQLAPIClient::mysql_character_set_name(PMYSQL mysql) {
  return Text(ZEL_CALL(mysql_character_set_name)(My(mysql)));
}

PMYSQL TMySQLAPIClient::mysql_init(PMYSQL mysql) { return ZEL_CALL(mysql_init)(My(mysql)); }

int TMySQLAPIClient::mysql_ssl_set(PMYSQL mysql, const std::string& key, const std::string& cert,
                                   const std::string& ca, const std::string& ca_path,
                                   const std::string& cipher) {
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    login_policies_[mysql].Tls = true;
  }
  return ZEL_CALL(mysql_ssl_set)(My(mysql), OrNull(key), OrNull(cert), OrNull(ca), OrNull(ca_path),
                                 OrNull(cipher));
}

void TMySQLAPIClient::SetAllowPublicKeyRequest(PMYSQL mysql, bool allow) {
  std::lock_guard<std::mutex> guard(handle_lock_);
  login_policies_[mysql].AllowPublicKeyRequest = allow;
}

void TMySQLAPIClient::ApplyLoginPolicy(PMYSQL mysql) {
  LoginPolicy policy;
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    const auto found = login_policies_.find(mysql);
    if (found != login_policies_.end()) policy = found->second;
  }
  const my_bool yes = 1, no = 0;
  const bool pinned = !policy.Fingerprint.empty();
  const bool authenticated_tls = policy.Tls && (policy.VerifyServer || pinned);
  if (policy.Tls) {
    ZEL_CALL(mysql_options)(My(mysql), ::MYSQL_OPT_SSL_ENFORCE, &yes);
    ZEL_CALL(mysql_options)
    (My(mysql), ::MYSQL_OPT_SSL_VERIFY_SERVER_CERT, policy.VerifyServer && !pinned ? &yes : &no);
  }
  ZEL_CALL(mysql_options)(My(mysql), ::MYSQL_SECURE_AUTH, policy.AllowOldPassword ? &no : &yes);
  std::string methods = "mysql_native_password,client_ed25519";
  if (policy.AllowOldPassword) methods += ",mysql_old_password";
  if (authenticated_tls || policy.PublicKeyFile || policy.AllowPublicKeyRequest)
    methods += ",caching_sha2_password,sha256_password";
  if (authenticated_tls) methods += ",mysql_clear_password";
  ZEL_CALL(mysql_options)(My(mysql), ::MARIADB_OPT_RESTRICTED_AUTH, methods.c_str());
}

std::optional<TMySQLAPIClient::OwnError> TMySQLAPIClient::FindOwnError(PMYSQL mysql) const {
  std::lock_guard<std::mutex> guard(handle_lock_);
  const auto found = own_errors_.find(mysql);
  if (found == own_errors_.end()) return std::nullopt;
  return found->second;
}

PMYSQL TMySQLAPIClient::mysql_real_connect(PMYSQL mysql, const std::string& host,
                                           const std::string& user, const std::string& password,
                                           const std::string& database, unsigned port,
                                           const std::string& unix_socket,
                                           unsigned long client_flags) {
  std::string address = host;
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    own_errors_.erase(mysql);
  }
  // The library's own name lookup has no bound: the name is looked up here within the connect
  // timeout, and the library is given the address. "localhost" (the library's local socket) and
  // literal addresses go as they are.
  if (!host.empty() && host != "localhost") {
    unsigned wait_seconds = kDefaultConnectWaitSeconds;
    {
      std::lock_guard<std::mutex> guard(handle_lock_);
      const auto found = connect_waits_.find(mysql);
      if (found != connect_waits_.end() && found->second > 0) wait_seconds = found->second;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const HostLookup found = LookUpHost(
        host, {}, hints,
        static_cast<int>(std::min<unsigned>(wait_seconds, kDefaultConnectWaitSeconds)) * 1000);
    if (found.Error != 0) {
      constexpr unsigned kUnknownHost = 2005;
      std::lock_guard<std::mutex> guard(handle_lock_);
      own_errors_[mysql] = {
          kUnknownHost,
          FormatMySqlClientError(
              kUnknownHost, {host, std::to_string(SocketErrorFromResolver(found.Error, errno))})};
      return nullptr;
    }
    char text[INET6_ADDRSTRLEN] = {};
    const addrinfo* first = found.Addresses.get();
    const void* raw = first->ai_family == AF_INET6
                          ? static_cast<const void*>(
                                &reinterpret_cast<const sockaddr_in6*>(first->ai_addr)->sin6_addr)
                          : static_cast<const void*>(
                                &reinterpret_cast<const sockaddr_in*>(first->ai_addr)->sin_addr);
    if (inet_ntop(first->ai_family, raw, text, sizeof text) != nullptr) address = text;
  }
  ApplyLoginPolicy(mysql);
  // TLS checks the certificate against the name asked for, never against the address found.
  bool tls = false, pinned = false;
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    const auto found = login_policies_.find(mysql);
    tls = found != login_policies_.end() && found->second.Tls;
    pinned = tls && !found->second.Fingerprint.empty();
    if (pinned) {
      // The installed library checks only SHA-1 fingerprints: a pin is not silently dropped.
      constexpr unsigned kSslConnectionError = 2026;
      own_errors_[mysql] = {kSslConnectionError,
                            "SSL connection error: the client library cannot check a SHA-256 "
                            "certificate fingerprint; connect in the direct mode, or give the CA"};
      return nullptr;
    }
  }
  if (tls) address = host;
  PMYSQL connected =
      ZEL_CALL(mysql_real_connect)(My(mysql), OrNull(address), user.c_str(), password.c_str(),
                                   OrNull(database), port, OrNull(unix_socket), client_flags);
  if (connected == nullptr && !address.empty() && address != "localhost")
    NoteTcpConnectFailure(mysql, host, address, port);
  if (connected != nullptr) {
    // What the liveness check needs to reach the same server (reply_watch.h): the library takes
    // "localhost" or no host for its local socket.
    ProbeTarget target;
    target.Local = address.empty() || address == "localhost";
    target.Host = target.Local ? std::string("localhost") : address;
    target.Port = port == 0 ? 3306 : static_cast<int>(port);
    target.Socket = unix_socket.empty() ? std::string(MARIADB_UNIX_ADDR) : unix_socket;
    std::lock_guard<std::mutex> guard(handle_lock_);
    probe_targets_[mysql] = std::move(target);
  }
  return connected;
}

void TMySQLAPIClient::NoteTcpConnectFailure(PMYSQL mysql, const std::string& host,
                                            const std::string& address, unsigned port) {
  constexpr unsigned kConnectionError = 2002, kCannotConnect = 2003;
  const unsigned code = ZEL_CALL(mysql_errno)(My(mysql));
  if (code != kConnectionError && code != kCannotConnect) return;
  // The system's number in the library's text ("... (111)"); the library's own non-blocking connect
  // may leave only "in progress" (115) there.
  const std::string text = Text(ZEL_CALL(mysql_error)(My(mysql)));
  const size_t open = text.rfind('(');
  int64_t reason = 0;
  if (open == std::string::npos ||
      !TryTextToInt64(std::string_view(text).substr(open + 1, text.size() - open - 2), reason))
    return;
  if (reason == EINPROGRESS) {
    // Asked again, briefly: a refusal answers at once; an attempt that is dropped again has already
    // cost the library its whole connect timeout.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    const HostLookup found =
        LookUpHost(address, std::to_string(port == 0 ? 3306 : port), hints, 1000);
    reason = ETIMEDOUT;
    if (found.Error == 0) {
      const int fd = ::socket(found.Addresses->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd >= 0) {
        const int again =
            ConnectWithin(fd, found.Addresses->ai_addr, found.Addresses->ai_addrlen, 1000);
        ::close(fd);
        if (again != 0) reason = again;
      }
    }
  }
  // The design's text and the socket numbers of the direct mode, with the server's name as given.
  std::lock_guard<std::mutex> guard(handle_lock_);
  own_errors_[mysql] = {
      kCannotConnect,
      FormatMySqlClientError(
          kCannotConnect, {host, std::to_string(SocketErrorFromErrno(static_cast<int>(reason)))})};
}

int TMySQLAPIClient::WatchSocket(PMYSQL mysql) const {
  if (mysql == nullptr || entries_->mysql_get_socket == nullptr) return -1;
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    if (probe_targets_.count(mysql) == 0) return -1;
  }
  return static_cast<int>(entries_->mysql_get_socket(My(mysql)));
}

PMYSQL TMySQLAPIClient::ResultSession(PMYSQL_RES result) const {
  return modern_3x_ && result != nullptr ? Res(result)->handle : nullptr;
}

std::function<bool()> TMySQLAPIClient::AliveCheckFor(PMYSQL mysql) const {
  ProbeTarget target;
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    const auto found = probe_targets_.find(mysql);
    if (found == probe_targets_.end()) return {};
    target = found->second;
  }
  return [target] {
    return TMySqlSession::ServerGreets(target.Host, target.Port, target.Local ? mpPipe : mpTCP,
                                       target.Socket);
  };
}

// A blocking library call on `mysql`, registered with the liveness check while it runs.
#define ZEL_WATCHED(mysql) TReplyWatch::Scope watched_call(WatchSocket(mysql), AliveCheckFor(mysql))

void TMySQLAPIClient::mysql_close(PMYSQL mysql) {
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    own_errors_.erase(mysql);
    connect_waits_.erase(mysql);
    probe_targets_.erase(mysql);
    login_policies_.erase(mysql);
  }
  ZEL_CALL(mysql_close)(My(mysql));
}

int TMySQLAPIClient::mysql_select_db(PMYSQL mysql, const std::string& database) {
  ZEL_WATCHED(mysql);
  return ZEL_CALL(mysql_select_db)(My(mysql), database.c_str());
}

int TMySQLAPIClient::mysql_real_query(PMYSQL mysql, std::string_view statement) {
  ZEL_WATCHED(mysql);
  return ZEL_CALL(mysql_real_query)(My(mysql), statement.data(), statement.size());
}

int TMySQLAPIClient::mysql_kill(PMYSQL mysql, unsigned long thread_id) {
  return ZEL_CALL(mysql_kill)(My(mysql), thread_id);
}

int TMySQLAPIClient::mysql_ping(PMYSQL mysql) {
  ZEL_WATCHED(mysql);
  return ZEL_CALL(mysql_ping)(My(mysql));
}

int TMySQLAPIClient::mysql_reset_connection(PMYSQL mysql) {
  // An older library without the call: the caller treats the session as one that cannot be reset.
  if (entries_->mysql_reset_connection == nullptr) return -1;
  ZEL_WATCHED(mysql);
  return entries_->mysql_reset_connection(My(mysql));
}

std::string TMySQLAPIClient::mysql_get_server_info(PMYSQL mysql) {
  return Text(ZEL_CALL(mysql_get_server_info)(My(mysql)));
}

std::string TMySQLAPIClient::mysql_get_client_info() {
  return Text(ZEL_CALL(mysql_get_client_info)());
}

std::string TMySQLAPIClient::mysql_get_host_info(PMYSQL mysql) {
  return Text(ZEL_CALL(mysql_get_host_info)(My(mysql)));
}

PMYSQL_RES TMySQLAPIClient::mysql_use_result(PMYSQL mysql) {
  return ZEL_CALL(mysql_use_result)(My(mysql));
}

int TMySQLAPIClient::mysql_options(PMYSQL mysql, int option, const void* value) {
  if (option == MYSQL_OPT_CONNECT_TIMEOUT && value != nullptr) {
    std::lock_guard<std::mutex> guard(handle_lock_);
    connect_waits_[mysql] = *static_cast<const unsigned*>(value);
  }
  {
    // Kept for ApplyLoginPolicy, which passes them to the library at connect.
    std::lock_guard<std::mutex> guard(handle_lock_);
    LoginPolicy& policy = login_policies_[mysql];
    const bool yes = value != nullptr && *static_cast<const bool*>(value);
    const char* text = static_cast<const char*>(value);
    switch (option) {
      case zel::MYSQL_SECURE_AUTH: policy.AllowOldPassword = !yes; return 0;
      case zel::MYSQL_OPT_SSL_VERIFY_SERVER_CERT: policy.VerifyServer = yes; return 0;
      case zel::MARIADB_OPT_TLS_PEER_FP: policy.Fingerprint = text != nullptr ? text : ""; return 0;
      case zel::MYSQL_SERVER_PUBLIC_KEY: policy.PublicKeyFile = text != nullptr && *text; break;
      default: break;
    }
  }
  return ZEL_CALL(mysql_options)(My(mysql), static_cast<mysql_option>(option), value);
}

void TMySQLAPIClient::mysql_free_result(PMYSQL_RES result) {
  ZEL_WATCHED(ResultSession(result));
  ZEL_CALL(mysql_free_result)(Res(result));
}

PMYSQL_ROW TMySQLAPIClient::mysql_fetch_row(PMYSQL_RES result) {
  ZEL_WATCHED(ResultSession(result));
  return ZEL_CALL(mysql_fetch_row)(Res(result));
}

const unsigned long* TMySQLAPIClient::mysql_fetch_lengths(PMYSQL_RES result) {
  return ZEL_CALL(mysql_fetch_lengths)(Res(result));
}

int TMySQLAPIClient::mysql_server_init(const std::vector<std::string>& arguments) {
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ZEL_CALL(mysql_server_init)(static_cast<int>(copies.size()), argv.data(), nullptr);
}

void TMySQLAPIClient::mysql_server_end() { ZEL_CALL(mysql_server_end)(); }

PMYSQL_STMT TMySQLAPIClient::mysql_stmt_init(PMYSQL mysql) {
  return ZEL_CALL(mysql_stmt_init)(My(mysql));
}

int TMySQLAPIClient::mysql_stmt_prepare(PMYSQL_STMT stmt, std::string_view statement) {
  return ZEL_CALL(mysql_stmt_prepare)(Stmt(stmt), statement.data(), statement.size());
}

int TMySQLAPIClient::mysql_stmt_execute(PMYSQL_STMT stmt) {
  ZEL_WATCHED(modern_3x_ && stmt != nullptr ? Stmt(stmt)->mysql : nullptr);
  return ZEL_CALL(mysql_stmt_execute)(Stmt(stmt));
}

unsigned long TMySQLAPIClient::mysql_stmt_param_count(PMYSQL_STMT stmt) {
  return ZEL_CALL(mysql_stmt_param_count)(Stmt(stmt));
}

bool TMySQLAPIClient::mysql_stmt_bind_param(PMYSQL_STMT, const std::vector<TMySqlParam>&) {
  // Parameter buffers for the library's binary protocol are not built: this system sends every
  // statement as text and never prepares.
  ZEL_CALL(mysql_stmt_bind_param);
  throw Exception("Prepared statement parameters are not supported in client library mode");
}

unsigned TMySQLAPIClient::mysql_stmt_field_count(PMYSQL_STMT stmt) {
  return ZEL_CALL(mysql_stmt_field_count)(Stmt(stmt));
}

bool TMySQLAPIClient::mysql_stmt_close(PMYSQL_STMT stmt) {
  return ZEL_CALL(mysql_stmt_close)(Stmt(stmt)) != 0;
}

bool TMySQLAPIClient::mysql_stmt_free_result(PMYSQL_STMT stmt) {
  return ZEL_CALL(mysql_stmt_free_result)(Stmt(stmt)) != 0;
}

unsigned TMySQLAPIClient::mysql_stmt_errno(PMYSQL_STMT stmt) {
  return ZEL_CALL(mysql_stmt_errno)(Stmt(stmt));
}

std::string TMySQLAPIClient::mysql_stmt_error(PMYSQL_STMT stmt) {
  return Text(ZEL_CALL(mysql_stmt_error)(Stmt(stmt)));
}

int TMySQLAPIClient::mysql_stmt_fetch(PMYSQL_STMT, std::vector<TMySqlStmtValue>&) {
  ZEL_CALL(mysql_stmt_fetch);
  throw Exception("Prepared statement results are not supported in client library mode");
}

my_ulonglong TMySQLAPIClient::mysql_stmt_affected_rows(PMYSQL_STMT stmt) {
  return ZEL_CALL(mysql_stmt_affected_rows)(Stmt(stmt));
}

bool TMySQLAPIClient::mysql_more_results(PMYSQL mysql) {
  return ZEL_CALL(mysql_more_results)(My(mysql)) != 0;
}

int TMySQLAPIClient::mysql_next_result(PMYSQL mysql) {
  ZEL_WATCHED(mysql);
  return ZEL_CALL(mysql_next_result)(My(mysql));
}

unsigned TMySQLAPIClient::ServerStatus(PMYSQL mysql) {
  if (get_info_ == nullptr || mysql == nullptr) return 0;
  unsigned status = 0;
  const auto get_info = reinterpret_cast<decltype(&::mariadb_get_infov)>(get_info_);
  if (get_info(My(mysql), MARIADB_CONNECTION_SERVER_STATUS, &status) != 0) return 0;
  return status;
}

TMySqlFieldInfo TMySQLAPIClient::FieldInfo(PMYSQL_RES result, unsigned index, bool) {
  const void* raw = mysql_fetch_field_direct(result, index);
  TMySqlFieldInfo info;
  if (raw == nullptr) return info;
  auto capped = [](unsigned long length) {
    return static_cast<uint32_t>(std::min<unsigned long>(length, 65535));
  };
  switch (ClientStructVersion) {
    case 1: {
      const auto* f = static_cast<const FieldV1*>(raw);
      info.Name = Text(f->name);
      info.OrgName = info.Name;
      info.Table = Text(f->table);
      info.Flags = f->flags;
      info.Type = f->type;
      info.Length = capped(f->length);
      info.Scale = static_cast<int>(f->decimals);
      break;
    }
    case 2: {
      const auto* f = static_cast<const FieldV2*>(raw);
      info.Name = Text(f->name);
      info.OrgName = info.Name;
      info.Table = Text(f->table);
      info.OrgTable = Text(f->org_table);
      info.Database = Text(f->db);
      info.Flags = f->flags;
      info.Type = f->type;
      info.Length = capped(f->length);
      info.Scale = static_cast<int>(f->decimals);
      break;
    }
    default: {
      const auto* f = static_cast<const MYSQL_FIELD*>(raw);
      info.Name = Text(f->name);
      info.OrgName = Text(f->org_name);
      if (info.OrgName.empty()) info.OrgName = info.Name;
      info.Table = Text(f->table);
      info.OrgTable = Text(f->org_table);
      info.Database = Text(f->db);
      info.Flags = f->flags;
      info.Type = f->type;
      info.Length = capped(f->length);
      info.CharsetNr = static_cast<int>(f->charsetnr);
      info.Scale = static_cast<int>(f->decimals);
      break;
    }
  }
  return info;
}

void TMySQLAPIClient::Lengths(PMYSQL_RES result, PMYSQL_ROW, std::vector<unsigned long>& lengths) {
  const unsigned count = mysql_num_fields(result);
  const unsigned long* raw = mysql_fetch_lengths(result);
  lengths.assign(count, 0);
  if (raw != nullptr) std::copy(raw, raw + count, lengths.begin());
}

bool TMySQLAPIClient::IsNull(PMYSQL_RES, PMYSQL_ROW row, unsigned index) {
  return Row(row)[index] == nullptr;
}

size_t TMySQLAPIClient::CopyValue(PMYSQL_RES result, PMYSQL_ROW row, unsigned index, char* buffer,
                                  size_t count, bool zero_terminate) {
  const std::string_view value = ValuePointer(result, row, index);
  const size_t n = std::min(count, value.size());
  if (n > 0) std::memcpy(buffer, value.data(), n);
  if (zero_terminate) buffer[n] = '\0';
  return n;
}

std::string_view TMySQLAPIClient::ValuePointer(PMYSQL_RES result, PMYSQL_ROW row, unsigned index) {
  const char* value = Row(row)[index];
  if (value == nullptr) return {};
  const unsigned long* lengths = mysql_fetch_lengths(result);
  return {value, lengths != nullptr ? lengths[index] : std::strlen(value)};
}

void TMySQLAPIClient::RowValues(PMYSQL_RES result, PMYSQL_ROW row,
                                std::span<std::optional<std::string_view>> values) {
  const unsigned long* lengths = mysql_fetch_lengths(result);
  for (size_t i = 0; i < values.size(); ++i) {
    const char* value = Row(row)[i];
    if (value == nullptr)
      values[i].reset();
    else
      values[i] = std::string_view(value, lengths != nullptr ? lengths[i] : std::strlen(value));
  }
}

#undef ZEL_CALL

TMySQLAPIClient& MySqlClientAPI() {
  static TMySQLAPIClient api;
  return api;
}

}  // namespace zel
