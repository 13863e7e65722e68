// The client library's calls passed through: each converts the handles and texts and calls the
// entry point; the calls that wait for the server run under the liveness check.
#include <algorithm>
#include <cstring>

#include "mysql/facade/client_library.h"
#include "mysql/facade/reply_watch.h"
#include "mysql/wire/client_errors.h"

namespace zel {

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

// An own error wins, so a failed name lookup or timed-out connect reports "HY000" even though the
// library still holds the state of whatever it last did.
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

// The handle comes from the library, and its address becomes the key of the per-session maps
// below.
PMYSQL TMySQLAPIClient::mysql_init(PMYSQL mysql) { return ZEL_CALL(mysql_init)(My(mysql)); }

int TMySQLAPIClient::mysql_ssl_set(PMYSQL mysql, const std::string& key, const std::string& cert,
                                   const std::string& ca, const std::string& ca_path,
                                   const std::string& cipher) {
  {
    // Recording Tls here is what later makes ApplyLoginPolicy require TLS and add the certificate
    // check; without it the policy treats the session as plain.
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

// Runs before connect on a snapshot of the session's policy; a session never configured gets the
// defaults: no TLS, verification on, no pre-4.1 method.
bool TMySQLAPIClient::ApplyLoginPolicy(PMYSQL mysql) {
  LoginPolicy policy;
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    const auto found = login_policies_.find(mysql);
    // The policy is copied out so the library calls below run without holding handle_lock_.
    if (found != login_policies_.end()) policy = found->second;
  }
  const my_bool yes = 1, no = 0;
  const bool pinned = !policy.Fingerprint.empty();
  // Example: Tls with VerifyServer true gives true; Tls with VerifyServer false but a fingerprint
  // pinned also gives true; no Tls always gives false.
  const bool authenticated_tls = policy.Tls && (policy.VerifyServer || pinned);
  // A library that does not take one of these options would connect without that protection:
  // the connect is refused instead.
  bool taken = true;
  if (policy.Tls) {
    // The library call sits left of `&& taken`, so every option is still passed after an earlier
    // one was refused; taken only remembers that one failed.
    taken = ZEL_CALL(mysql_options)(My(mysql), ::MYSQL_OPT_SSL_ENFORCE, &yes) == 0 && taken;
    // With a fingerprint pinned the library's own certificate check is turned off, so the pin
    // decides instead.
    taken = ZEL_CALL(mysql_options)(My(mysql), ::MYSQL_OPT_SSL_VERIFY_SERVER_CERT,
                                    policy.VerifyServer && !pinned ? &yes : &no) == 0 &&
            taken;
  }
  taken = ZEL_CALL(mysql_options)(My(mysql), ::MYSQL_SECURE_AUTH,
                                  policy.AllowOldPassword ? &no : &yes) == 0 &&
          taken;
  // Example: authenticated TLS without the old method allowed yields
  // "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password,mysql_clear_password";
  // plain with no key yields only the first two.
  std::string methods = "mysql_native_password,client_ed25519";
  if (policy.AllowOldPassword) methods += ",mysql_old_password";
  if (authenticated_tls || policy.PublicKeyFile || policy.AllowPublicKeyRequest)
    methods += ",caching_sha2_password,sha256_password";
  if (authenticated_tls) methods += ",mysql_clear_password";
  taken = ZEL_CALL(mysql_options)(My(mysql), ::MARIADB_OPT_RESTRICTED_AUTH, methods.c_str()) == 0 &&
          taken;
  return taken;
}

void TMySQLAPIClient::mysql_close(PMYSQL mysql) {
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    // Entries are keyed by handle address, and a later mysql_init may return the same address, so
    // they go before the library frees the handle.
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
  // StepwisePing returns true when it ran the ping itself, with the outcome in result; otherwise
  // the ping falls back to the blocking call under the watch thread.
  if (int result = 0; StepwisePing(mysql, result)) return result;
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
  // The connect timeout is kept for the host lookup before connect and is also passed on to the
  // library below.
  if (option == MYSQL_OPT_CONNECT_TIMEOUT && value != nullptr) {
    std::lock_guard<std::mutex> guard(handle_lock_);
    connect_waits_[mysql] = *static_cast<const unsigned*>(value);
  }
  {
    // Kept for ApplyLoginPolicy, which passes them to the library at connect.
    std::lock_guard<std::mutex> guard(handle_lock_);
    // operator[] creates a default policy on the first option set for a session.
    LoginPolicy& policy = login_policies_[mysql];
    // The value's type depends on the option: a flag is read as a bool only for a flag option.
    const auto flag = [value] { return value != nullptr && *static_cast<const bool*>(value); };
    const char* text = static_cast<const char*>(value);
    switch (option) {
      // No value leaves the pre-4.1 method refused.
      case zel::MYSQL_SECURE_AUTH: policy.AllowOldPassword = value != nullptr && !flag(); return 0;
      case zel::MYSQL_OPT_SSL_VERIFY_SERVER_CERT: policy.VerifyServer = flag(); return 0;
      case zel::MARIADB_OPT_TLS_PEER_FP: policy.Fingerprint = text != nullptr ? text : ""; return 0;
      // Unlike the three above, the key file is also passed on to the library; a null or empty
      // text counts as no file.
      case zel::MYSQL_SERVER_PUBLIC_KEY: policy.PublicKeyFile = text != nullptr && *text; break;
      default: break;
    }
  }
  return ZEL_CALL(mysql_options)(My(mysql), static_cast<mysql_option>(option), value);
}

void TMySQLAPIClient::mysql_free_result(PMYSQL_RES result) {
  // The watch needs the session, which ResultSession finds only in Connector/C's result layout.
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
  // The library takes mutable char* arguments, so it gets pointers into private copies, kept alive
  // for the call; the trailing null is not counted in argc.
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
  // The statement's session is read from its structure only for Connector/C, whose layout is
  // known.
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
  // The library returns non-zero on failure, so true here means the close failed; the same holds
  // for mysql_stmt_free_result.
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
  // 0 when the library has no mariadb_get_infov, the handle is null, or the query fails, matching
  // the interface's "cannot tell".
  if (get_info_ == nullptr || mysql == nullptr) return 0;
  unsigned status = 0;
  const auto get_info = reinterpret_cast<decltype(&::mariadb_get_infov)>(get_info_);
  if (get_info(My(mysql), MARIADB_CONNECTION_SERVER_STATUS, &status) != 0) return 0;
  return status;
}

// unicode_lengths is not used: the length is the library's own, only capped, e.g. 4294967295
// becomes 65535.
TMySqlFieldInfo TMySQLAPIClient::FieldInfo(PMYSQL_RES result, unsigned index, bool) {
  const void* raw = mysql_fetch_field_direct(result, index);
  TMySqlFieldInfo info;
  if (raw == nullptr) return info;
  auto capped = [](unsigned long length) {
    return static_cast<uint32_t>(std::min<unsigned long>(length, 65535));
  };
  // The modern layout: Initialize refuses a library with an older one.
  const auto* f = static_cast<const MYSQL_FIELD*>(raw);
  info.Name = Text(f->name);
  info.OrgName = Text(f->org_name);
  // A column with no original name reports its visible name in both.
  if (info.OrgName.empty()) info.OrgName = info.Name;
  info.Table = Text(f->table);
  info.OrgTable = Text(f->org_table);
  info.Database = Text(f->db);
  info.Flags = f->flags;
  info.Type = f->type;
  info.Length = capped(f->length);
  info.CharsetNr = static_cast<int>(f->charsetnr);
  info.Scale = static_cast<int>(f->decimals);
  return info;
}

void TMySQLAPIClient::Lengths(PMYSQL_RES result, PMYSQL_ROW, std::vector<unsigned long>& lengths) {
  const unsigned count = mysql_num_fields(result);
  const unsigned long* raw = mysql_fetch_lengths(result);
  // Lengths are zero-filled first, so a row without lengths from the library gives count zeros.
  lengths.assign(count, 0);
  if (raw != nullptr) std::copy(raw, raw + count, lengths.begin());
}

bool TMySQLAPIClient::IsNull(PMYSQL_RES, PMYSQL_ROW row, unsigned index) {
  // index must be below the column count; the row is an array of value pointers, null for SQL
  // NULL.
  return Row(row)[index] == nullptr;
}

size_t TMySQLAPIClient::CopyValue(PMYSQL_RES result, PMYSQL_ROW row, unsigned index, char* buffer,
                                  size_t count, bool zero_terminate) {
  // A NULL column yields an empty view and so copies nothing.
  const std::string_view value = ValuePointer(result, row, index);
  const size_t n = std::min(count, value.size());
  if (n > 0) std::memcpy(buffer, value.data(), n);
  // buffer must then hold count plus one bytes, since the zero lands at buffer[n] and n can equal
  // count.
  if (zero_terminate) buffer[n] = '\0';
  return n;
}

std::string_view TMySQLAPIClient::ValuePointer(PMYSQL_RES result, PMYSQL_ROW row, unsigned index) {
  const char* value = Row(row)[index];
  if (value == nullptr) return {};
  const unsigned long* lengths = mysql_fetch_lengths(result);
  // Without a lengths array the value's length is measured up to its first zero byte, so binary
  // data containing zeros would come back cut short.
  return {value, lengths != nullptr ? lengths[index] : std::strlen(value)};
}

void TMySQLAPIClient::RowValues(PMYSQL_RES result, PMYSQL_ROW row,
                                std::span<std::optional<std::string_view>> values) {
  // Lengths are fetched once for the whole row rather than per column as ValuePointer does;
  // values.size() must not exceed the column count.
  const unsigned long* lengths = mysql_fetch_lengths(result);
  for (size_t i = 0; i < values.size(); ++i) {
    const char* value = Row(row)[i];
    if (value == nullptr)
      values[i].reset();
    else
      values[i] = std::string_view(value, lengths != nullptr ? lengths[i] : std::strlen(value));
  }
}

}  // namespace zel
