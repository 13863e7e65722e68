// The client-library facade's own view of the library, shared by its files (api_client.cpp: the
// pass-through calls; client_loader.cpp: loading; client_connect.cpp: the bounded name lookup and
// connect errors; client_probe.cpp: the liveness check's targets) and by no one else: it includes
// the library's public header, whose declarations give the exact type of every entry point (only
// through decltype, nothing is linked) and whose field structure is the layout read. Files that
// include it are compiled on their own, never batched with other sources (the header's macros
// carry the names of the wire enums).
#pragma once

#include <string>

// Our headers first: the library's header defines macros named like the wire's enum values.
#include "mysql/facade/api_client.h"
#include "mysql/wire/fields.h"

// The library's header after them.
#include <mariadb/mysql.h>

// Entry points of older client libraries that the installed header no longer declares; only their
// types are used here.
extern "C" {
MYSQL_RES* mysql_stmt_prepare_result(MYSQL_STMT*);
MYSQL_RES* mysql_stmt_param_metadata(MYSQL_STMT*);
}

namespace zel {

inline std::string Text(const char* text) {
  return text != nullptr ? std::string(text) : std::string();
}
inline const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

inline MYSQL* My(PMYSQL handle) { return static_cast<MYSQL*>(handle); }
inline MYSQL_RES* Res(PMYSQL_RES handle) { return static_cast<MYSQL_RES*>(handle); }
inline MYSQL_STMT* Stmt(PMYSQL_STMT handle) { return static_cast<MYSQL_STMT*>(handle); }
inline MYSQL_ROW Row(PMYSQL_ROW handle) { return static_cast<MYSQL_ROW>(handle); }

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
  X(mysql_sqlstate) X(mysql_get_socket)                          \
  X(mysql_ping_start) X(mysql_ping_cont) X(mysql_get_timeout_value_ms)
// clang-format on

struct TMySQLAPIClient::Entries {
#define ZEL_ENTRY(fn) decltype(&::fn) fn = nullptr;
  ZEL_CLIENT_FUNCTIONS(ZEL_ENTRY)
#undef ZEL_ENTRY
};

// The entry point, or the "not linked" error when the library lacks it (or is not loaded).
#define ZEL_CALL(fn)                                                                         \
  (entries_->fn != nullptr                                                                   \
       ? entries_->fn                                                                        \
       : throw Exception("MySQL API function is not linked. You should update MySQL client " \
                         "library (" +                                                       \
                         LibraryName() + ")."))

// A blocking library call on `mysql`, registered with the liveness check while it runs.
#define ZEL_WATCHED(mysql) TReplyWatch::Scope watched_call(WatchSocket(mysql), AliveCheckFor(mysql))

}  // namespace zel
