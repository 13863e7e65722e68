/*
 * Implements the client API over TMySqlSession objects held behind opaque handles: PMYSQL is a
 * TMySqlSession created by mysql_init and freed by mysql_close, PMYSQL_RES is a TMySqlResultSet
 * returned by mysql_use_result and freed by mysql_free_result, and PMYSQL_STMT is a file-local
 * DirectStmt from mysql_stmt_init freed by mysql_stmt_close. Calls that reach the server run
 * through Guarded or GuardedStmt. These clear the handle's last error, catch what the session
 * throws, and store it as a number and text for mysql_errno/mysql_error or
 * mysql_stmt_errno/mysql_stmt_error. A result set keeps a link to its session, and one whose
 * Session() is null yields no rows. Row handles are the result set itself, so the row-access
 * methods ignore their PMYSQL_ROW argument and read the result's current row.
 */
#include "mysql/facade/api_direct.h"
#include "mysql/wire/server_version.h"

#include <algorithm>
#include <cstring>

#include "mysql/protocol/result_set.h"
#include "mysql/wire/client_errors.h"
#include "mysql/wire/exception.h"
#include "platform/exceptions.h"

namespace zel {
namespace {

// Session() is called before any guard, so this exception escapes to the caller instead of
// becoming a stored error.
[[noreturn]] void ThrowNoSession() { throw EMySqlException(2047); }

// Every operation on a session handle starts here: inline, with the failure out of line.
inline TMySqlSession* Session(PMYSQL mysql) {
  if (mysql == nullptr) [[unlikely]]
    ThrowNoSession();
  // The cast relies on every non-null PMYSQL coming from mysql_init, which allocates a
  // TMySqlSession.
  return static_cast<TMySqlSession*>(mysql);
}

// A null result handle reports CR_NULL_POINTER, and like a null session it escapes as an exception
// because Result() is called outside any guard.
[[noreturn]] void ThrowNoResult() { throw EMySqlException(CR_NULL_POINTER); }

// Every operation on a result handle starts here: inline, with the failure out of line.
inline TMySqlResultSet* Result(PMYSQL_RES result) {
  if (result == nullptr) [[unlikely]]
    ThrowNoResult();
  return static_cast<TMySqlResultSet*>(result);
}

// State of one prepared-statement handle: the session it runs on (not owned), the prepared
// statement, the parameters copied by mysql_stmt_bind_param, the owned rows of the last execute,
// and an error pair kept apart from the session's.
struct DirectStmt {
  TMySqlSession* Session = nullptr;
  TMySqlStatement Statement;
  std::vector<TMySqlParam> Params;
  std::unique_ptr<TMySqlResultSet> Rows;
  // Copied from the session right after each execute, so later session calls do not change what
  // mysql_stmt_affected_rows reports.
  int64_t AffectedRows = 0;
  int ErrorCode = 0;
  std::string ErrorText;
};

// Unlike Session() and Result(), the throw is inline here, and it too escapes to the caller.
DirectStmt* Stmt(PMYSQL_STMT stmt) {
  if (stmt == nullptr) throw EMySqlException(CR_NULL_POINTER);
  return static_cast<DirectStmt*>(stmt);
}

// Turns whatever a facade call raised into a MySQL error number and message: the facade reports
// every failure through mysql_errno/mysql_error, never by an escaping exception.
template <typename Action>
int RunAsMySqlCall(int& code, std::string& text, Action&& action) {
  // Cleared first, so a successful call leaves number 0 and empty text, and the stored error
  // always describes the last guarded call.
  code = 0;
  text.clear();
  try {
    action();
    return 0;
  } catch (const EMySqlException& e) {
    // An exception carrying 0 would read as success, so it is stored as CR_UNKNOWN_ERROR.
    code = e.ErrorCode != 0 ? e.ErrorCode : CR_UNKNOWN_ERROR;
    text = e.what();
  } catch (const SocketException& e) {
    // The socket's own words when it has them, else the client table's text of its number.
    code = e.ErrorCode != 0 ? e.ErrorCode : CR_UNKNOWN_ERROR;
    text = e.what();
    // Two fallbacks: first the client table's text for the socket's number, then, if that is empty
    // too, the unknown-error text.
    if (text.empty()) text = FormatMySqlClientError(code, {});
    if (text.empty()) text = FormatMySqlClientError(CR_UNKNOWN_ERROR, {});
  } catch (const std::bad_alloc&) {
    // Caught before std::exception because the first matching handler wins, so an allocation
    // failure reports its own number.
    code = CR_OUT_OF_MEMORY;
    text = FormatMySqlClientError(CR_OUT_OF_MEMORY, {});
  } catch (const std::exception& e) {
    code = CR_UNKNOWN_ERROR;
    text = FormatMySqlClientError(CR_UNKNOWN_ERROR, {});
    // The exception's own message, when it has one, follows the generic text on a second line
    // after a CRLF.
    if (e.what() != nullptr && *e.what() != 0) text += std::string("\r\n") + e.what();
  }
  return code;
}

// Runs `action` on the session, storing any failure as the session's last error; returns its code
// (0 for success).
template <typename Action>
int Guarded(TMySqlSession* s, Action&& action) {
  return RunAsMySqlCall(s->LastErrorCode, s->LastErrorText, std::forward<Action>(action));
}

// Same as Guarded, but the error goes to the statement handle, so a statement failure does not
// overwrite the session's last error.
template <typename Action>
int GuardedStmt(DirectStmt* st, Action&& action) {
  return RunAsMySqlCall(st->ErrorCode, st->ErrorText, std::forward<Action>(action));
}

}  // namespace

TMySQLAPIDirect::TMySQLAPIDirect() {
  ClientVersion = kClientInfo;
  ClientStructVersion = 0;
}

unsigned TMySQLAPIDirect::mysql_num_fields(PMYSQL_RES result) {
  return static_cast<unsigned>(Result(result)->FieldCount());
}

const void* TMySQLAPIDirect::mysql_fetch_field_direct(PMYSQL_RES, unsigned) {
  throw Exception(
      "mysql_fetch_field_direct is not provided by the direct mode: read column descriptions "
      "through FieldInfo");
}

unsigned TMySQLAPIDirect::mysql_field_count(PMYSQL mysql) {
  return static_cast<unsigned>(Session(mysql)->FieldCount());
}

my_ulonglong TMySQLAPIDirect::mysql_affected_rows(PMYSQL mysql) {
  return static_cast<my_ulonglong>(Session(mysql)->AffectedRows());
}

my_ulonglong TMySQLAPIDirect::mysql_insert_id(PMYSQL mysql) {
  return static_cast<my_ulonglong>(Session(mysql)->InsertId());
}

unsigned TMySQLAPIDirect::mysql_errno(PMYSQL mysql) {
  return static_cast<unsigned>(Session(mysql)->LastErrorCode);
}

std::string TMySQLAPIDirect::mysql_error(PMYSQL mysql) { return Session(mysql)->LastErrorText; }

std::string TMySQLAPIDirect::mysql_sqlstate(PMYSQL mysql) {
  // A server's error text keeps its "#" and state (after the line break the session puts first).
  std::string_view text = Session(mysql)->LastErrorText;
  // The session puts a line break before a server's error text, and it is skipped so the '#' can
  // be found. For example, "\r\n#42S02Table..." becomes "#42S02Table...", and characters 1 to 5
  // give "42S02".
  if (text.starts_with("\r\n")) text.remove_prefix(2);
  if (text.size() >= 6 && text[0] == '#') return std::string(text.substr(1, 5));
  // For text without a state, the result is "00000" after a successful call and "HY000" after any
  // failure.
  return Session(mysql)->LastErrorCode == 0 ? "00000" : "HY000";
}
std::string TMySQLAPIDirect::mysql_info(PMYSQL mysql) { return Session(mysql)->Info(); }

unsigned long TMySQLAPIDirect::mysql_thread_id(PMYSQL mysql) { return Session(mysql)->ThreadId(); }
unsigned TMySQLAPIDirect::ServerStatus(PMYSQL mysql) { return Session(mysql)->ServerStatus(); }

std::string TMySQLAPIDirect::mysql_character_set_name(PMYSQL) {
  throw Exception("mysql_character_set_name is not supported by the direct mode");
}

// The argument is ignored: a new session is always allocated, and the caller owns it until
// mysql_close.
PMYSQL TMySQLAPIDirect::mysql_init(PMYSQL) { return new TMySqlSession(); }

int TMySQLAPIDirect::mysql_ssl_set(PMYSQL mysql, const std::string& key, const std::string& cert,
                                   const std::string& ca, const std::string& ca_path,
                                   const std::string& cipher) {
  Session(mysql)->SetSsl(key, cert, ca, ca_path, cipher);
  return 0;
}

PMYSQL TMySQLAPIDirect::mysql_real_connect(PMYSQL mysql, const std::string& host,
                                           const std::string& user, const std::string& password,
                                           const std::string& database, unsigned port,
                                           const std::string& unix_socket,
                                           unsigned long client_flags) {
  TMySqlSession* s = Session(mysql);
  int rc = Guarded(s, [&] {
    s->Connect(host, user, password, database, static_cast<int>(port), unix_socket,
               static_cast<uint32_t>(client_flags));
  });
  // On failure the handle stays alive and keeps the error, so mysql_errno and mysql_error still
  // work after the null return, and the caller must still close it.
  return rc == 0 ? mysql : nullptr;
}

void TMySQLAPIDirect::mysql_close(PMYSQL mysql) {
  if (mysql == nullptr) return;
  TMySqlSession* s = Session(mysql);
  // A result set still linked to this session is detached, so it no longer refers to the session
  // deleted below. The caller still frees it with mysql_free_result.
  if (s->CurrentResult != nullptr) s->CurrentResult->Detach();
  s->CurrentResult = nullptr;
  // Close errors of type Exception are dropped so the delete runs. Other exception types pass
  // through and skip it.
  try {
    s->Close();
  } catch (const Exception&) {
  }
  delete s;
}

int TMySQLAPIDirect::mysql_select_db(PMYSQL mysql, const std::string& database) {
  TMySqlSession* s = Session(mysql);
  return Guarded(s, [&] { s->SelectDb(database); });
}

int TMySQLAPIDirect::mysql_real_query(PMYSQL mysql, std::string_view statement) {
  TMySqlSession* s = Session(mysql);
  return Guarded(s, [&] { s->Query(statement); });
}

int TMySQLAPIDirect::mysql_kill(PMYSQL mysql, unsigned long thread_id) {
  TMySqlSession* s = Session(mysql);
  return Guarded(s, [&] { s->Kill(static_cast<uint32_t>(thread_id)); });
}

int TMySQLAPIDirect::mysql_ping(PMYSQL mysql) {
  TMySqlSession* s = Session(mysql);
  return Guarded(s, [&] { s->Ping(); });
}

int TMySQLAPIDirect::mysql_reset_connection(PMYSQL mysql) {
  TMySqlSession* s = Session(mysql);
  return Guarded(s, [&] { s->ResetConnection(); });
}

std::string TMySQLAPIDirect::mysql_get_server_info(PMYSQL mysql) {
  return std::string(WithoutReplicationPrefix(Session(mysql)->ServerVersion()));
}
std::string TMySQLAPIDirect::mysql_get_client_info() { return kClientInfo; }
std::string TMySQLAPIDirect::mysql_get_host_info(PMYSQL mysql) {
  return Session(mysql)->HostInfo();
}

std::string TMySQLAPIDirect::LoginMethod(PMYSQL mysql) {
  return mysql == nullptr ? std::string() : Session(mysql)->LoginMethodName();
}

void TMySQLAPIDirect::SetAllowPublicKeyRequest(PMYSQL mysql, bool allow) {
  Session(mysql)->SetAllowPublicKeyRequest(allow);
}

PMYSQL_RES TMySQLAPIDirect::mysql_use_result(PMYSQL mysql) {
  TMySqlSession* s = Session(mysql);
  std::unique_ptr<TMySqlResultSet> result;
  // A failure leaves result empty, so null is returned and the reason sits in the session's last
  // error.
  Guarded(s, [&] { result = s->UseResult(); });
  return result.release();
}

int TMySQLAPIDirect::mysql_options(PMYSQL mysql, int option, const void* value) {
  TMySqlSession* s = Session(mysql);
  const char* text = static_cast<const char*>(value);
  // The value's type depends on the option: a flag is read as a bool only for a flag option.
  const auto flag = [value] { return value != nullptr && *static_cast<const bool*>(value); };
  switch (option) {
    case MYSQL_SERVER_PUBLIC_KEY: s->SetServerPublicKeyFile(text != nullptr ? text : ""); return 0;
    case MARIADB_OPT_TLS_PEER_FP: s->SetTlsFingerprint(text != nullptr ? text : ""); return 0;
    // No value leaves the pre-4.1 method refused.
    case MYSQL_SECURE_AUTH: s->SetAllowOldPassword(value != nullptr && !flag()); return 0;
    case MYSQL_OPT_SSL_VERIFY_SERVER_CERT: s->SetTlsVerify(flag()); return 0;
    default: break;
  }
  // Every option not handled above has its value read as an unsigned, with 0 for a null value.
  const int number = value != nullptr ? static_cast<int>(*static_cast<const unsigned*>(value)) : 0;
  switch (option) {
    case MYSQL_OPT_CONNECT_TIMEOUT: s->SetConnectTimeout(number); break;
    // The value is not read: asking for a named pipe sets the pipe protocol.
    case MYSQL_OPT_NAMED_PIPE: s->SetProtocol(mpPipe); break;
    case MYSQL_OPT_PROTOCOL: s->SetProtocol(number); break;
    case MYSQL_OPT_READ_TIMEOUT:
    // Both options set the one command timeout, so whichever is set last wins.
    case MYSQL_OPT_WRITE_TIMEOUT: s->SetCommandTimeout(number); break;
    default: break;
  }
  // Unknown options are ignored, and success is returned for every option.
  return 0;
}

void TMySQLAPIDirect::mysql_free_result(PMYSQL_RES result) {
  if (result == nullptr) return;
  TMySqlResultSet* rs = Result(result);
  // Unread rows are dropped; a failure meanwhile is kept as the session's last error (the session
  // itself is ready again or marked lost).
  if (TMySqlSession* s = rs->Session())
    Guarded(s, [&] { rs->DiscardRows(); });
  else
    rs->DiscardRows();
  // The result set is deleted whether or not discarding its rows failed.
  delete rs;
}

namespace {

// Runs a read of `rs`'s rows; after a failure (kept as the session's last error) the rest of the
// result is lost. False on failure.
template <typename Read>
bool ReadRows(TMySqlSession* s, TMySqlResultSet* rs, Read&& read) {
  // On failure the result is cut from the session, so later fetches on it return null, and the
  // session stops treating it as its current result.
  if (Guarded(s, std::forward<Read>(read)) == 0) return true;
  rs->Detach();
  if (s->CurrentResult == rs) s->CurrentResult = nullptr;
  // With no further result pending, the session's status is reset.
  if (!s->MoreResults()) s->ResetStatus();
  return false;
}

}  // namespace

PMYSQL_ROW TMySQLAPIDirect::mysql_fetch_row(PMYSQL_RES result) {
  TMySqlResultSet* rs = Result(result);
  TMySqlSession* s = rs->Session();
  // A detached result has no more rows: null is returned and no error is stored.
  if (s == nullptr) return nullptr;
  bool got = false;
  if (!ReadRows(s, rs, [&] { got = rs->FetchRow(); })) return nullptr;
  // The row handle is the result set itself, and the accessor methods read its current row.
  return got ? rs : nullptr;
}

PMYSQL_ROW TMySQLAPIDirect::FetchRowPacket(PMYSQL_RES result, ByteSpan& packet) {
  TMySqlResultSet* rs = Result(result);
  // Cleared first so that every null return leaves an empty packet.
  packet = {};
  TMySqlSession* s = rs->Session();
  if (s == nullptr) return nullptr;
  // The results of queries come as text rows; only prepared statements read binary ones.
  const bool text = !rs->Binary();
  bool got = false;
  if (!ReadRows(s, rs, [&] { got = rs->FetchRow(!text); }) || !got) return nullptr;
  // A binary row is still returned but leaves the packet empty, so its values must be read through
  // the row accessors.
  if (text) packet = rs->RowPacket();
  return rs;
}

bool TMySQLAPIDirect::CheckRowPacket(PMYSQL_RES result) {
  TMySqlResultSet* rs = Result(result);
  TMySqlSession* s = rs->Session();
  // A detached result counts as valid. Otherwise a failed check is stored and the result is
  // detached, as for a failed fetch.
  return s == nullptr || ReadRows(s, rs, [&] { rs->CheckRow(); });
}

const unsigned long* TMySQLAPIDirect::mysql_fetch_lengths(PMYSQL_RES) {
  throw Exception(
      "mysql_fetch_lengths is not provided by the direct mode: read value lengths through "
      "ValuePointer");
}

int TMySQLAPIDirect::mysql_server_init(const std::vector<std::string>&) {
  throw Exception(
      "mysql_server_init is not provided by the direct mode: only the embedded server library "
      "has it");
}

void TMySQLAPIDirect::mysql_server_end() {
  throw Exception(
      "mysql_server_end is not provided by the direct mode: only the embedded server library "
      "has it");
}

// ---------------------------------------------------------------- prepared statements

PMYSQL_STMT TMySQLAPIDirect::mysql_stmt_init(PMYSQL mysql) {
  auto* st = new DirectStmt();
  // The session pointer is not owned and every statement call uses it, so the session must stay
  // open until mysql_stmt_close.
  st->Session = Session(mysql);
  return st;
}

int TMySQLAPIDirect::mysql_stmt_prepare(PMYSQL_STMT stmt, std::string_view statement) {
  DirectStmt* st = Stmt(stmt);
  // The new statement replaces any earlier one in this handle, and a failure is stored on the
  // statement, not the session.
  return GuardedStmt(st, [&] { st->Statement = st->Session->StmtPrepare(statement); });
}

int TMySQLAPIDirect::mysql_stmt_execute(PMYSQL_STMT stmt) {
  DirectStmt* st = Stmt(stmt);
  return GuardedStmt(st, [&] {
    // Rows of a previous execute are discarded before the new one runs, so the handle holds at
    // most one result.
    if (st->Rows) {
      st->Rows->DiscardRows();
      st->Rows.reset();
    }
    // Checked only for statements with parameters: with ParamCount 3 and two bound values, 2030 is
    // stored and StmtExecute is never called.
    if (st->Statement.ParamCount > 0 &&
        st->Params.size() != static_cast<size_t>(st->Statement.ParamCount))
      throw EMySqlException(2030);
    st->Rows = st->Session->StmtExecute(st->Statement, st->Params);
    st->AffectedRows = st->Session->AffectedRows();
  });
}

unsigned long TMySQLAPIDirect::mysql_stmt_param_count(PMYSQL_STMT stmt) {
  return static_cast<unsigned long>(Stmt(stmt)->Statement.ParamCount);
}

bool TMySQLAPIDirect::mysql_stmt_bind_param(PMYSQL_STMT stmt,
                                            const std::vector<TMySqlParam>& params) {
  // The vector is copied, so the caller may change its own values after binding. The false return
  // follows this file's convention that true means failure.
  Stmt(stmt)->Params = params;
  return false;
}

unsigned TMySQLAPIDirect::mysql_stmt_field_count(PMYSQL_STMT stmt) {
  return static_cast<unsigned>(Stmt(stmt)->Statement.Columns.size());
}

bool TMySQLAPIDirect::mysql_stmt_close(PMYSQL_STMT stmt) {
  if (stmt == nullptr) return false;
  DirectStmt* st = Stmt(stmt);
  // Rows are dropped before the statement is closed on the server.
  int rc = GuardedStmt(st, [&] {
    st->Rows.reset();
    st->Session->StmtClose(st->Statement);
  });
  // The handle is freed even when closing failed, so its error text can no longer be read and the
  // true return is the only report.
  delete st;
  return rc != 0;
}

bool TMySQLAPIDirect::mysql_stmt_free_result(PMYSQL_STMT stmt) {
  DirectStmt* st = Stmt(stmt);
  int rc = GuardedStmt(st, [&] {
    if (st->Rows) st->Rows->DiscardRows();
    st->Rows.reset();
  });
  return rc != 0;
}

unsigned TMySQLAPIDirect::mysql_stmt_errno(PMYSQL_STMT stmt) {
  return static_cast<unsigned>(Stmt(stmt)->ErrorCode);
}

std::string TMySQLAPIDirect::mysql_stmt_error(PMYSQL_STMT stmt) { return Stmt(stmt)->ErrorText; }

int TMySQLAPIDirect::mysql_stmt_fetch(PMYSQL_STMT stmt, std::vector<TMySqlStmtValue>& values) {
  DirectStmt* st = Stmt(stmt);
  constexpr int kNoData = 100;
  // When nothing was executed or the rows were freed, no data is reported and no error is stored.
  if (!st->Rows) return kNoData;
  bool got = false;
  int rc = GuardedStmt(st, [&] {
    // A statement with no columns whose result also has no fields has nothing to fetch, and this
    // is reported as CR_NULL_POINTER.
    if (st->Statement.Columns.empty() && st->Rows->FieldCount() == 0)
      throw EMySqlException(CR_NULL_POINTER);
    got = st->Rows->FetchRow();
  });
  if (rc != 0) return rc;
  if (!got) return kNoData;
  // Sized from the result's field count, and each value's bytes are copied out of the current row.
  values.resize(static_cast<size_t>(st->Rows->FieldCount()));
  for (size_t i = 0; i < values.size(); ++i) {
    values[i].IsNull = st->Rows->IsNull(i);
    values[i].Type = st->Rows->Fields()[i].Type;
    values[i].Bytes.assign(st->Rows->Value(i));
  }
  return 0;
}

my_ulonglong TMySQLAPIDirect::mysql_stmt_affected_rows(PMYSQL_STMT stmt) {
  return static_cast<my_ulonglong>(Stmt(stmt)->AffectedRows);
}

// ---------------------------------------------------------------- multiple results

bool TMySQLAPIDirect::mysql_more_results(PMYSQL mysql) { return Session(mysql)->MoreResults(); }

int TMySQLAPIDirect::mysql_next_result(PMYSQL mysql) {
  TMySqlSession* s = Session(mysql);
  int result = 0;
  int rc = Guarded(s, [&] { result = s->NextResult(); });
  // A failed call returns its error code; otherwise the value from NextResult is passed through.
  return rc != 0 ? rc : result;
}

// ---------------------------------------------------------------- row access

TMySqlFieldInfo TMySQLAPIDirect::FieldInfo(PMYSQL_RES result, unsigned index,
                                           bool unicode_lengths) {
  TMySqlResultSet* rs = Result(result);
  // at() throws std::out_of_range for an index past the last column, and nothing here catches it.
  TMySqlFieldInfo f = rs->Fields().at(index);
  // A column without an original name reports its display name instead.
  if (f.OrgName.empty()) f.OrgName = f.Name;
  // Capped at 65535 first, so the tripling below gives at most 196605.
  f.Length = std::min<uint32_t>(f.Length, 65535);
  const bool protocol41 = rs->Protocol41();
  // The length is tripled only for string types of a table column, in a pre-4.1 protocol result,
  // when unicode lengths are asked for: a VARCHAR of length 100 reports 300.
  if (unicode_lengths && !f.Table.empty() && !protocol41) {
    switch (f.Type) {
      case MYSQL_TYPE_VARCHAR:
      case MYSQL_TYPE_ENUM:
      case MYSQL_TYPE_SET:
      case MYSQL_TYPE_VAR_STRING:
      case MYSQL_TYPE_STRING: f.Length *= 3; break;
      default: break;
    }
  }
  return f;
}

void TMySQLAPIDirect::Lengths(PMYSQL_RES result, PMYSQL_ROW, std::vector<unsigned long>& lengths) {
  TMySqlResultSet* rs = Result(result);
  // One length per bind, taken from the current row.
  lengths.resize(rs->Binds().size());
  for (size_t i = 0; i < lengths.size(); ++i) lengths[i] = rs->Binds()[i].Length;
}

bool TMySQLAPIDirect::IsNull(PMYSQL_RES result, PMYSQL_ROW, unsigned index) {
  return Result(result)->IsNull(index);
}

size_t TMySQLAPIDirect::CopyValue(PMYSQL_RES result, PMYSQL_ROW, unsigned index, char* buffer,
                                  size_t count, bool zero_terminate) {
  std::string_view value = Result(result)->Value(index);
  // At most count bytes are copied. With zero_terminate the buffer needs count + 1 bytes, since
  // the terminator goes after the n copied bytes.
  size_t n = std::min(count, value.size());
  if (n > 0) std::memcpy(buffer, value.data(), n);
  if (zero_terminate) buffer[n] = '\0';
  return n;
}

std::string_view TMySQLAPIDirect::ValuePointer(PMYSQL_RES result, PMYSQL_ROW, unsigned index) {
  return Result(result)->Value(index);
}

void TMySQLAPIDirect::RowValues(PMYSQL_RES result, PMYSQL_ROW,
                                std::span<std::optional<std::string_view>> values) {
  // Every row of a result comes by here: the binds are read in one pass rather than through
  // Value() per column.
  const TMySqlResultSet* rs = Result(result);
  const TMySqlBinds& binds = rs->Binds();
  // values must not be longer than the binds. With no current row every value is set to null, and
  // each present value is a view into the result's row buffer.
  const auto* row = reinterpret_cast<const char*>(rs->Row());
  for (size_t i = 0; i < values.size(); ++i) {
    const TMySqlBind& b = binds[i];
    if (b.IsNull || row == nullptr)
      values[i].reset();
    else
      values[i].emplace(row + b.Offset, b.Length);
  }
}

void TMySQLAPIDirect::SetIOHandler(PMYSQL mysql, TMyIOHandler* handler) {
  Session(mysql)->SetIOHandler(handler);
}

void TMySQLAPIDirect::SetStoredProcedureCall(PMYSQL mysql, bool on) {
  Session(mysql)->SetStoredProcedureCall(on);
}

void TMySQLAPIDirect::SetTimeout(PMYSQL mysql, int seconds) {
  // What mysql_options does with options 11 and 12.
  Session(mysql)->SetCommandTimeout(static_cast<int>(TimeoutOption(seconds)));
}

}  // namespace zel
