// `TMySQLAPIDirect`: the client operations over this system's own protocol code (one
// TMySqlSession per handle). Every operation that talks to the server first clears the session's
// last error, turns an EMySqlException into the stored error number and text and returns the number
// (or a null handle); other exceptions pass through. The five operations the direct mode does not
// have (mysql_fetch_field_direct, mysql_fetch_lengths, mysql_character_set_name, mysql_server_init,
// mysql_server_end) raise Exception naming themselves: the record sets read columns and values
// through FieldInfo and ValuePointer, and only the embedded server library starts a server.
//
// Statement bytes are sent straight from the caller's text (no shared conversion buffer, so no lock
// is needed between sessions).
#pragma once

#include <string>

#include "mysql/facade/api.h"
#include "mysql/protocol/session.h"

namespace zel {

class TMySQLAPIDirect : public TMySQLAPI {
 public:
  static constexpr const char* kClientInfo = "4.1.3 Direct";

  TMySQLAPIDirect();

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
  unsigned ServerStatus(PMYSQL mysql) override;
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
  int mysql_options(PMYSQL mysql, int option, const void* value) override;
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

  bool Loaded() const override { return true; }
  void Load() override {}
  void Unload() override {}
  void Initialize() override {}
  TMySqlFieldInfo FieldInfo(PMYSQL_RES result, unsigned index, bool unicode_lengths) override;
  void Lengths(PMYSQL_RES result, PMYSQL_ROW row, std::vector<unsigned long>& lengths) override;
  bool IsNull(PMYSQL_RES result, PMYSQL_ROW row, unsigned index) override;
  size_t CopyValue(PMYSQL_RES result, PMYSQL_ROW row, unsigned index, char* buffer, size_t count,
                   bool zero_terminate) override;
  std::string_view ValuePointer(PMYSQL_RES result, PMYSQL_ROW row, unsigned index) override;
  std::string LoginMethod(PMYSQL mysql) override;
  void RowValues(PMYSQL_RES result, PMYSQL_ROW row,
                 std::span<std::optional<std::string_view>> values) override;
  PMYSQL_ROW FetchRowPacket(PMYSQL_RES result, ByteSpan& packet) override;
  bool CheckRowPacket(PMYSQL_RES result) override;

  // Hands the connection's I/O handler to the session (before mysql_real_connect).
  void SetIOHandler(PMYSQL mysql, TMyIOHandler* handler);
  // Whether a login without TLS may ask the server for its RSA public key (off by default).
  void SetAllowPublicKeyRequest(PMYSQL mysql, bool allow) override;
  void SetStoredProcedureCall(PMYSQL mysql, bool on) override;
  // Both timeouts in one step (the session has one command timeout for reads and writes).
  void SetTimeout(PMYSQL mysql, int seconds) override;
};

}  // namespace zel
