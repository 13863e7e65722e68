// The facade of MySQL client operations that the server session layer calls. Each implementation
// (this system's own protocol code, or the client library loaded at run time) offers the same
// operations, named after the client library functions, with that library's conventions: integer
// results are 0 on success and the error number otherwise, handle results are null on failure, and
// the error number and text of the last call are read with mysql_errno and mysql_error.
//
// Handles are opaque pointers owned by the implementation; a session handle comes from mysql_init
// and is freed by mysql_close, a result handle from mysql_use_result and is freed by
// mysql_free_result. A row handle is valid until the next fetch on its result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mysql/transport/reply_limit.h"
#include "mysql/wire/fields.h"
#include "mysql/wire/stmt_params.h"

namespace zel {

using PMYSQL = void*;
using PMYSQL_RES = void*;
using PMYSQL_ROW = void*;
using PMYSQL_STMT = void*;
using my_ulonglong = uint64_t;

// mysql_options codes.
enum TMySqlOption : int {
  MYSQL_OPT_CONNECT_TIMEOUT = 0,
  MYSQL_OPT_NAMED_PIPE = 2,
  MYSQL_OPT_PROTOCOL = 9,
  MYSQL_OPT_READ_TIMEOUT = 11,
  MYSQL_OPT_WRITE_TIMEOUT = 12,
  // A PEM file with the server's RSA public key, for logins that send the password encrypted.
  MYSQL_SERVER_PUBLIC_KEY = 35,
  // A bool: refuse the pre-4.1 password method. Both facades refuse it unless set to false.
  MYSQL_SECURE_AUTH = 18,
  // A bool: TLS authenticates the server (its certificate against the CAs, for the host name).
  // Both facades verify unless set to false.
  MYSQL_OPT_SSL_VERIFY_SERVER_CERT = 21,
  // A text: the SHA-256 fingerprint of the server's certificate, pinned (a self-signed server).
  MARIADB_OPT_TLS_PEER_FP = 7006,
};

// mysql_real_connect client flags passed by the connection layer.
inline constexpr unsigned long kFlagFoundRows = 2;
inline constexpr unsigned long kFlagCompress = 0x20;
inline constexpr unsigned long kFlagMultiStatements = 0x10000;

// One column of a prepared statement's result, as mysql_stmt_fetch fills it.
struct TMySqlStmtValue {
  bool IsNull = true;
  int Type = 0;
  std::string Bytes;  // the binary value as received
};

class TMySQLAPI {
 public:
  virtual ~TMySQLAPI() = default;

  virtual unsigned mysql_num_fields(PMYSQL_RES result) = 0;
  virtual const void* mysql_fetch_field_direct(PMYSQL_RES result, unsigned index) = 0;
  virtual unsigned mysql_field_count(PMYSQL mysql) = 0;
  virtual my_ulonglong mysql_affected_rows(PMYSQL mysql) = 0;
  virtual my_ulonglong mysql_insert_id(PMYSQL mysql) = 0;
  virtual unsigned mysql_errno(PMYSQL mysql) = 0;
  virtual std::string mysql_error(PMYSQL mysql) = 0;
  // The SQL state of the last error: the server's five characters ("42S02"), "HY000" for an
  // error of the client side, "00000" when the last call succeeded.
  virtual std::string mysql_sqlstate(PMYSQL mysql) = 0;
  virtual std::string mysql_info(PMYSQL mysql) = 0;
  virtual unsigned long mysql_thread_id(PMYSQL mysql) = 0;
  // The server status flags of the session's last reply (0 when the facade cannot tell).
  virtual unsigned ServerStatus(PMYSQL mysql) = 0;
  virtual std::string mysql_character_set_name(PMYSQL mysql) = 0;
  virtual PMYSQL mysql_init(PMYSQL mysql) = 0;
  virtual int mysql_ssl_set(PMYSQL mysql, const std::string& key, const std::string& cert,
                            const std::string& ca, const std::string& ca_path,
                            const std::string& cipher) = 0;
  virtual PMYSQL mysql_real_connect(PMYSQL mysql, const std::string& host, const std::string& user,
                                    const std::string& password, const std::string& database,
                                    unsigned port, const std::string& unix_socket,
                                    unsigned long client_flags) = 0;
  virtual void mysql_close(PMYSQL mysql) = 0;
  virtual int mysql_select_db(PMYSQL mysql, const std::string& database) = 0;
  virtual int mysql_real_query(PMYSQL mysql, std::string_view statement) = 0;
  virtual int mysql_kill(PMYSQL mysql, unsigned long thread_id) = 0;
  virtual int mysql_ping(PMYSQL mysql) = 0;
  // Ends the session's transaction, temporary tables, locks, user variables and session settings
  // (the server's reset-connection command); 0 on success. Non-zero also when the server or the
  // client library has no such command.
  virtual int mysql_reset_connection(PMYSQL mysql) = 0;
  virtual std::string mysql_get_server_info(PMYSQL mysql) = 0;
  virtual std::string mysql_get_client_info() = 0;
  virtual std::string mysql_get_host_info(PMYSQL mysql) = 0;
  virtual PMYSQL_RES mysql_use_result(PMYSQL mysql) = 0;
  // `value` points to an unsigned int for the numeric options, a bool for the yes/no ones, a
  // zero-terminated text for the texts; named pipe takes none.
  virtual int mysql_options(PMYSQL mysql, int option, const void* value) = 0;
  virtual void mysql_free_result(PMYSQL_RES result) = 0;
  virtual PMYSQL_ROW mysql_fetch_row(PMYSQL_RES result) = 0;
  virtual const unsigned long* mysql_fetch_lengths(PMYSQL_RES result) = 0;
  virtual int mysql_server_init(const std::vector<std::string>& arguments) = 0;
  virtual void mysql_server_end() = 0;

  // Prepared statements.
  virtual PMYSQL_STMT mysql_stmt_init(PMYSQL mysql) = 0;
  virtual int mysql_stmt_prepare(PMYSQL_STMT stmt, std::string_view statement) = 0;
  virtual int mysql_stmt_execute(PMYSQL_STMT stmt) = 0;
  virtual unsigned long mysql_stmt_param_count(PMYSQL_STMT stmt) = 0;
  virtual bool mysql_stmt_bind_param(PMYSQL_STMT stmt, const std::vector<TMySqlParam>& params) = 0;
  virtual unsigned mysql_stmt_field_count(PMYSQL_STMT stmt) = 0;
  virtual bool mysql_stmt_close(PMYSQL_STMT stmt) = 0;
  virtual bool mysql_stmt_free_result(PMYSQL_STMT stmt) = 0;
  virtual unsigned mysql_stmt_errno(PMYSQL_STMT stmt) = 0;
  virtual std::string mysql_stmt_error(PMYSQL_STMT stmt) = 0;
  // 0 with a row in `values`, 100 (MYSQL_NO_DATA) at the end, an error number otherwise.
  virtual int mysql_stmt_fetch(PMYSQL_STMT stmt, std::vector<TMySqlStmtValue>& values) = 0;
  virtual my_ulonglong mysql_stmt_affected_rows(PMYSQL_STMT stmt) = 0;

  virtual bool mysql_more_results(PMYSQL mysql) = 0;
  virtual int mysql_next_result(PMYSQL mysql) = 0;

  // Auxiliary operations of the facade itself.
  virtual bool Loaded() const = 0;
  virtual void Load() = 0;
  virtual void Unload() = 0;
  virtual void Initialize() = 0;
  // Column i of a result; lengths capped at 65535 (times 3 for character columns of pre-4.1
  // servers when `unicode_lengths` and the table name is not empty).
  virtual TMySqlFieldInfo FieldInfo(PMYSQL_RES result, unsigned index, bool unicode_lengths) = 0;
  // Value lengths of the current row.
  virtual void Lengths(PMYSQL_RES result, PMYSQL_ROW row, std::vector<unsigned long>& lengths) = 0;
  virtual bool IsNull(PMYSQL_RES result, PMYSQL_ROW row, unsigned index) = 0;
  // Copies up to `count` value bytes (and a zero byte when `zero_terminate`); returns bytes copied.
  virtual size_t CopyValue(PMYSQL_RES result, PMYSQL_ROW row, unsigned index, char* buffer,
                           size_t count, bool zero_terminate) = 0;
  // The value bytes of column i, valid until the next fetch.
  virtual std::string_view ValuePointer(PMYSQL_RES result, PMYSQL_ROW row, unsigned index) = 0;
  // The login method the server accepted for the session, as servers name it; empty when the
  // facade cannot tell (the client library keeps it to itself).
  virtual std::string LoginMethod(PMYSQL) { return {}; }
  // Every column of the current row at once (as IsNull and ValuePointer give them one by one):
  // nullopt for NULL, else the bytes, valid until the next fetch. `values` has one entry per
  // column of the result.
  virtual void RowValues(PMYSQL_RES result, PMYSQL_ROW row,
                         std::span<std::optional<std::string_view>> values) = 0;
  // mysql_fetch_row that also hands out the row's text packet (mysql/wire/text_row.h), valid until
  // the next fetch, for a reader that walks its values itself, checking every length; `packet` is
  // empty when the facade has no such packet (the client library), and the row is then read
  // through RowValues. The packet is not checked before it is handed out: a reader that fails on
  // it, for whatever reason, calls CheckRowPacket before it reports its own failure.
  virtual PMYSQL_ROW FetchRowPacket(PMYSQL_RES result, ByteSpan& packet) {
    packet = {};
    return mysql_fetch_row(result);
  }
  // Checks the packet FetchRowPacket handed out whole: false when it is malformed, the fetch then
  // failed as mysql_fetch_row fails on such a row (mysql_errno and mysql_error tell why).
  virtual bool CheckRowPacket(PMYSQL_RES /*result*/) { return true; }

  // Read and write timeouts (0 = one year), through options 11 and 12, as set: a frozen server is
  // found out by the liveness check of transport/reply_limit.h, not by these. A facade may set
  // both at once (it runs before every statement).
  virtual void SetTimeout(PMYSQL mysql, int seconds) {
    unsigned value = TimeoutOption(seconds);
    mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &value);
    mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &value);
  }
  // Whether a login without TLS may ask the server for its RSA public key (off by default; the
  // client library, which cannot be told so, then gets no SHA-256 method without TLS or a key).
  virtual void SetAllowPublicKeyRequest(PMYSQL /*mysql*/, bool /*allow*/) {}
  // Tells the session whether the next statement is a stored procedure call. Only the direct mode
  // needs to know: it discards the call's trailing results itself.
  virtual void SetStoredProcedureCall(PMYSQL /*mysql*/, bool /*on*/) {}

 protected:
  // The value SetTimeout gives options 11 and 12.
  static unsigned TimeoutOption(int seconds) {
    return static_cast<unsigned>(BoundedReplyWait(seconds == 0 ? 31536000 : seconds));
  }

 public:
  std::string ClientVersion;
  int ClientStructVersion = 0;
};

}  // namespace zel
