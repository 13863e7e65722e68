// One client session with a MySQL server in the direct mode: owns the packet layer, connects
// (protocol/handshake.cpp: transport choice of protocol/transport_choice.h, greeting, the login of
// protocol/login_exchange.h, optional TLS switch), and carries out the commands (select database,
// query, kill, ping, prepared statements) and the reading of their replies (protocol/session.cpp;
// local files through protocol/local_file_sender.h).
//
// Status (TSessionStatus): ready for a command; a result header and its column definitions were
// read, rows not yet requested; rows are being read through a result set. A command sent while
// not ready fails with 2014. Every failure raises: EMySqlException (protocol, connection, server
// errors), or the I/O handler's own errors.
//
// Connect is bounded as a whole: the connect, the TLS handshake and every reply of the login end
// within one deadline (the connection timeout, at most the handshake limit of
// mysql/transport/reply_limit.h), however slowly the server sends its bytes; then the
// lost-connection error (2013) with the socket's timeout text, or 2026 during TLS.
//
// TLS asked for (SetSsl) means TLS that authenticates the server (mysql/transport/vio_tls.h) unless
// SetTlsVerify(false) turns that off; a greeting without TLS is then an error (2026), never a plain
// session. Once logged in, a reply that is overdue makes the session ask whether the server is
// alive through a second connection that only reads the server's greeting (no login, nothing of
// this session's credentials: ServerGreets).
//
// After a failure the session is never left half-way: a server error reply ends the reply, so the
// session is ready again; any other failure while talking to the server (lost connection, timeout,
// malformed or out-of-order data) leaves the stream out of step, so the session is marked lost and
// every later command fails with 2006.
//
// Login succeeds only on an OK packet after the rounds the server asks for, each answered by the
// login state machine (protocol/login_exchange.h: no weaker method than allowed, the password
// itself only inside authenticated TLS). The server status flags (among them NO_BACKSLASH_ESCAPES)
// are those of the last reply that carried them: an error reply does not reset them. A local file
// is sent only when the server asks, in reply to the statement just sent, for a file that statement
// names in LOAD DATA LOCAL INFILE; any other request is answered with an empty file and raised as
// 2000.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mysql/transport/net.h"
#include "mysql/transport/vio_tls.h"
#include "mysql/wire/fields.h"
#include "mysql/wire/greeting.h"
#include "mysql/wire/stmt_params.h"
#include "platform/exceptions.h"

namespace zel {

class TMySqlResultSet;

enum TMyProtocol : int {
  mpDefault = 0,
  mpTCP = 1,
  mpSocket = 2,
  mpPipe = 3,
  mpMemory = 4,
  mpSSL = 5
};

enum TMySqlCommandCode : uint8_t {
  COM_QUIT = 1,
  COM_INIT_DB = 2,
  COM_QUERY = 3,
  COM_PROCESS_KILL = 12,
  COM_PING = 14,
  COM_STMT_PREPARE = 22,
  COM_STMT_EXECUTE = 23,
  COM_STMT_CLOSE = 25,
  COM_RESET_CONNECTION = 31,
};

enum class TSessionStatus : uint8_t {
  Ready = 0,        // ready for a command
  HeaderRead = 1,   // a result header and its column definitions were read, rows pending
  ReadingRows = 2,  // rows are being read through a result set
};

// A server-side prepared statement.
struct TMySqlStatement {
  uint32_t Id = 0;
  int ParamCount = 0;
  std::vector<TMySqlFieldInfo> Columns;
  std::vector<int> LastParamTypes;  // types sent with the last execute
  bool Prepared = false;
};

class TMySqlSession {
 public:
  static constexpr int kDefaultPort = 3306;

  TMySqlSession();
  ~TMySqlSession();
  TMySqlSession(const TMySqlSession&) = delete;
  TMySqlSession& operator=(const TMySqlSession&) = delete;

  // --- options (before Connect)
  void SetConnectTimeout(int seconds) { connect_timeout_ = seconds; }
  void SetCommandTimeout(int seconds) { command_timeout_ = seconds; }
  void SetProtocol(int protocol) { protocol_ = protocol; }
  // Asks for TLS (protocol mpSSL) with these files; the server is authenticated as
  // mysql/transport/vio_tls.h says unless SetTlsVerify(false).
  void SetSsl(std::string key, std::string cert, std::string ca, std::string ca_path,
              std::string cipher);
  // Whether TLS authenticates the server (on by default).
  void SetTlsVerify(bool verify) { tls_.VerifyServer = verify; }
  // A SHA-256 certificate fingerprint to pin (a self-signed server); empty: none.
  void SetTlsFingerprint(std::string fingerprint) { tls_.Fingerprint = std::move(fingerprint); }
  // Whether the pre-4.1 password method may be used (off by default).
  void SetAllowOldPassword(bool allow) { allow_old_password_ = allow; }
  void SetIOHandler(TMyIOHandler* handler) { io_handler_ = handler; }
  // Extra client flags to request.
  void SetStoredClientFlags(uint32_t flags) { client_flags_ = flags; }
  // The server's RSA public key (a PEM file), for methods that send the password encrypted with it.
  void SetServerPublicKeyFile(std::string path) { server_public_key_file_ = std::move(path); }
  // Whether a connection without TLS may ask the server for its RSA public key (off by default).
  void SetAllowPublicKeyRequest(bool allow) { allow_public_key_request_ = allow; }

  // Empty arguments (and port 0) are taken from the stored host, user, password, database, port.
  void Connect(std::string host, std::string user, std::string password, std::string database,
               int port, const std::string& pipe_name, uint32_t client_flags);
  // Sends quit (errors ignored) and closes the net; runs once.
  void Close();

  // --- commands
  void SelectDb(const std::string& database);
  // Sends the statement bytes as command 3 and reads the statement's first result.
  void Query(std::string_view statement);
  void Kill(uint32_t thread_id);
  void Ping();
  // The server's reset-connection command: its error (1047 on a server without it) raises.
  void ResetConnection();
  // Reads a query result (after command 3 or 23): OK, local-file request or result set header and
  // column definitions (status 1).
  void ReadQueryResult();
  // Result set reading rows on demand when the last result has columns (status 1 -> 2); nullptr
  // without columns. 2014 ("mysql.status = N") when status is 2.
  std::unique_ptr<TMySqlResultSet> UseResult();
  // Reads and discards the rest of a pending result; status 0 afterwards.
  void DiscardPending();
  bool MoreResults() const { return server_status_ & 8; }
  // 0 when another result was read, -1 when none exists. 2014 unless status is 0.
  int NextResult();
  // Marks the statement just sent as a stored procedure call (its trailing results are discarded
  // together with its first one).
  void SetStoredProcedureCall(bool on) { stored_procedure_call_ = on; }

  // --- prepared statements
  TMySqlStatement StmtPrepare(std::string_view statement);
  // Sends command 23 and reads the result; with columns a binary-row result set is returned.
  std::unique_ptr<TMySqlResultSet> StmtExecute(TMySqlStatement& statement,
                                               const std::vector<TMySqlParam>& params);
  void StmtClose(TMySqlStatement& statement);

  // --- what the server told
  const std::string& ServerVersion() const { return server_version_; }
  // The login method the server accepted (as servers name it), empty before a login.
  const std::string& LoginMethodName() const { return login_method_; }
  const std::string& HostInfo() const { return host_info_; }
  const std::string& Info() const { return info_; }
  const std::string& Host() const { return host_; }
  const std::string& Database() const { return database_; }
  int Port() const { return port_; }
  uint32_t ThreadId() const { return thread_id_; }
  uint32_t ClientFlags() const { return client_flags_; }
  uint16_t ServerCapabilities() const { return server_capabilities_; }
  uint16_t ServerStatus() const { return server_status_; }
  uint8_t ServerLanguage() const { return server_language_; }
  uint16_t WarningCount() const { return warning_count_; }
  int64_t AffectedRows() const { return affected_rows_; }
  int64_t InsertId() const { return insert_id_; }
  int64_t Extra() const { return extra_; }
  int FieldCount() const { return field_count_; }
  // The status as its number (TSessionStatus).
  int Status() const { return static_cast<int>(status_); }
  // Back to ready after a failed row read (the rest of the result is lost).
  void ResetStatus() { status_ = TSessionStatus::Ready; }
  // Settles the session after a failed exchange: ready after a server error, lost otherwise.
  void AfterFailure(const Exception& failure);
  // False once the connection to the server was lost (commands fail with 2006).
  bool Connected() const { return connected_ && net_.Transport() != nullptr; }
  const std::vector<TMySqlFieldInfo>& PendingFields() const { return pending_fields_; }
  bool Protocol41() const;
  TMySqlNet& Net() { return net_; }

  // Whether the server at host:port (protocol mpTCP) or at the local socket `pipe_name` (mpPipe)
  // greets a new connection within the alive-check wait of mysql/transport/reply_limit.h: a busy
  // server does, a frozen one does not. The connection reads the greeting (or the error packet in
  // its place) and closes: no login, nothing of any password is sent.
  static bool ServerGreets(const std::string& host, int port, int protocol,
                           const std::string& pipe_name);

  // Last failure of a facade call.
  int LastErrorCode = 0;
  std::string LastErrorText;
  // The result set currently reading rows (not owned), or nullptr.
  TMySqlResultSet* CurrentResult = nullptr;

 private:
  friend class TMySqlResultSet;
  void InstallTransport(const std::string& pipe_name);
  void ConnectTransport();
  void ReadGreeting();
  // Runs the login over the net: response, TLS switch, the server's rounds, its OK packet.
  void LogIn(const std::string& user, const std::string& password, const std::string& database,
             uint32_t client_flags);
  std::string ReadServerPublicKey() const;
  void SendCommand(TMySqlCommandCode command, std::string_view argument, bool read_reply);
  // 2014 unless the session is ready for a command.
  void RequireReady() const {
    if (status_ != TSessionStatus::Ready) [[unlikely]]
      ThrowCommandsOutOfSync();
  }
  [[noreturn]] static void ThrowCommandsOutOfSync();
  // Answers the server's request for a file (protocol/local_file_sender.h); returns why the file
  // was not sent, or empty.
  std::string SendLocalFile(const std::string& file_name);
  // Takes the names of the files the statement Query is sending asks for from its text (once).
  void ScanLocalFiles();
  void ReadQueryReply();
  // Takes the counts, status and message of the OK packet just read.
  void TakeOkPacket();
  std::vector<TMySqlFieldInfo> ReadFieldDefinitions(size_t expected);
  void ReadEndOfRows(ByteSpan eof);
  void DiscardRows();
  // Runs one exchange with the server; on failure the session is set ready or lost (see top).
  template <typename Action>
  void Exchange(Action&& action);
  void MarkLost();
  // ServerGreets for this session's server.
  bool ServerAnswers() const;

  TMyIOHandler* io_handler_ = nullptr;
  TMySqlNet net_;
  std::string host_, user_, password_, database_;
  std::string server_version_, host_info_, info_;
  std::string login_method_;
  std::string server_public_key_file_;
  bool allow_public_key_request_ = false;
  bool allow_old_password_ = false;
  uint32_t client_flags_ = 0;
  int port_ = 0;
  int connect_timeout_ = 0;
  int command_timeout_ = 0;
  uint32_t thread_id_ = 0;
  uint16_t server_capabilities_ = 0;
  uint16_t server_status_ = 0;
  uint8_t server_language_ = 0;
  uint16_t warning_count_ = 0;
  TSessionStatus status_ = TSessionStatus::Ready;
  ServerGreeting greeting_;
  int protocol_ = mpDefault;
  std::vector<TMySqlFieldInfo> pending_fields_;
  int64_t affected_rows_ = 0, insert_id_ = 0, extra_ = 0;
  int field_count_ = 0;
  TTlsSettings tls_;
  bool stored_procedure_call_ = false;
  // Files the statement just sent names in LOAD DATA LOCAL INFILE, once its text was scanned.
  std::vector<std::string> local_files_;
  // The text of the statement Query is sending while it is not scanned yet (only during Query).
  std::string_view unscanned_text_;
  bool unscanned_ = false;
  bool closed_ = false;
  bool connected_ = false;
  std::string pipe_name_;  // of the last connect, for the alive check's connection
};

}  // namespace zel
