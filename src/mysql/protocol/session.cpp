#include "mysql/protocol/session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mysql/protocol/result_set.h"
#include "mysql/transport/reply_limit.h"
#include "mysql/transport/vio_pipe.h"
#include "mysql/transport/vio_tcp.h"
#include "mysql/transport/vio_tls.h"
#include "mysql/wire/auth.h"
#include "mysql/wire/auth_sha256.h"
#include "mysql/wire/exception.h"
#include "mysql/wire/greeting.h"
#include "mysql/wire/local_infile.h"
#include "mysql/wire/packets.h"
#include "platform/socket_errors.h"
#include "platform/whole_file.h"

namespace zel {

TMySqlSession::TMySqlSession() = default;

TMySqlSession::~TMySqlSession() {
  if (CurrentResult != nullptr) CurrentResult->Detach();
  try {
    Close();
  } catch (...) {
  }
}

void TMySqlSession::SetSsl(std::string key, std::string cert, std::string ca, std::string ca_path,
                           std::string cipher) {
  ssl_key_ = std::move(key);
  ssl_cert_ = std::move(cert);
  ssl_ca_ = std::move(ca);
  ssl_ca_path_ = std::move(ca_path);
  ssl_cipher_ = std::move(cipher);
  protocol_ = mpSSL;
}

bool TMySqlSession::Protocol41() const {
  return (server_capabilities_ & CLIENT_PROTOCOL_41) && (client_flags_ & CLIENT_PROTOCOL_41);
}

// ---------------------------------------------------------------- connect

void TMySqlSession::InstallTransport(const std::string& pipe_name) {
  pipe_name_ = pipe_name;
  if (io_handler_ != nullptr) {
    if (port_ == 0) port_ = kDefaultPort;
    if (host_.empty()) host_ = "localhost";
    net_.SetTransport(std::make_unique<TMySqlVioHandler>(host_, ssl_key_, ssl_cert_, ssl_ca_,
                                                         io_handler_, port_));
    host_info_ = host_ + " via " + io_handler_->ClassName();
    return;
  }
  switch (protocol_) {
    case mpDefault:
    case mpTCP:
      if (port_ == 0) port_ = kDefaultPort;
      if (host_.empty()) host_ = "localhost";
      net_.SetTransport(std::make_unique<TMySqlVioTcp>(host_, port_));
      host_info_ = host_ + " via TCP/IP";
      return;
    case mpPipe:
      if (host_.empty()) host_ = "localhost";
      net_.SetTransport(
          std::make_unique<TMySqlVioPipe>(host_, pipe_name, port_ == 0 ? kDefaultPort : port_));
      host_info_ = host_ + " via pipes";
      return;
    case mpSSL:
      if (host_.empty()) host_ = "localhost";
      if (port_ == 0) port_ = kDefaultPort;
      net_.SetTransport(std::make_unique<TMySqlVioTcpSSL>(host_, ssl_key_, ssl_cert_, ssl_ca_,
                                                          ssl_ca_path_, ssl_cipher_, port_));
      host_info_ = host_ + " via SSL";
      return;
    default:
      if (net_.Transport() == nullptr) throw EMySqlException(CR_WRONG_PROTOCOL);
  }
}

void TMySqlSession::ConnectTransport() {
  TMySqlVio* vio = net_.Transport();
  vio->SetTimeout(BoundedHandshakeWait(connect_timeout_));
  if (io_handler_ != nullptr) {
    vio->Connect();
    return;
  }
  // Why the connect failed, as the socket said (10060 timed out, 10061 refused, ...).
  const auto cannot_connect = [&] {
    const auto* socket = dynamic_cast<const TMySqlVioSocket*>(vio);
    const int reason = socket != nullptr && socket->ConnectError() != 0 ? socket->ConnectError()
                                                                        : kWsaECONNREFUSED;
    throw EMySqlException(CR_CONN_HOST_ERROR, vio->LastError(), {host_, std::to_string(reason)});
  };
  try {
    vio->Connect();
  } catch (const EMySqlException& e) {
    // A host name that does not resolve, and a local socket that cannot be reached, keep their
    // own errors: the first is no refused connection, the second names its path.
    if (e.ErrorCode == CR_UNKNOWN_HOST || e.ErrorCode == CR_CONNECTION_ERROR) throw;
    cannot_connect();
  } catch (...) {
    cannot_connect();
  }
}

void TMySqlSession::Connect(std::string host, std::string user, std::string password,
                            std::string database, int port, const std::string& pipe_name,
                            uint32_t client_flags) {
  if (host.empty()) host = host_;
  if (user.empty()) user = user_;
  if (password.empty()) password = password_;
  if (database.empty()) database = database_;
  if (port == 0) port = port_;
  host_ = host;
  port_ = port;
  server_status_ = SERVER_STATUS_AUTOCOMMIT;
  status_ = 0;
  net_.SetCompress(false);
  net_.SetMessageLimit(TMySqlNet::kLoginMessageLimit);

  InstallTransport(pipe_name);
  ConnectTransport();

  net_.ResetPacket();
  greeting_read_ = false;
  answered_ = false;
  try {
    net_.ReadPacket();
  } catch (const EMySqlException& e) {
    // An error packet instead of a greeting ("too many connections") is still an answer.
    answered_ = e.ReplyComplete;
    throw;
  }
  greeting_read_ = true;
  ServerGreeting greeting = ParseGreeting(net_.Payload());
  server_version_ = greeting.ServerVersion;
  thread_id_ = greeting.ThreadId;
  scramble_ = greeting.Scramble;
  scramble_complete_ = greeting.ScrambleComplete;
  server_capabilities_ = greeting.ServerCapabilities;
  server_language_ = greeting.ServerLanguage;
  if (greeting.HasStatus) server_status_ = greeting.ServerStatus;

  host_ = host;
  port_ = port;
  user_ = user;
  password_ = password;

  HandshakeInput in;
  const uint32_t server_capabilities =
      server_capabilities_ | (uint32_t{greeting.ExtendedCapabilities} << 16);
  in.ClientFlags =
      NegotiateClientFlags(client_flags, client_flags_, server_capabilities, protocol_ == mpSSL);
  // Without the whole scramble no named method can answer: the older form of the response goes.
  if (!scramble_complete_) in.ClientFlags &= ~static_cast<uint32_t>(CLIENT_PLUGIN_AUTH);
  in.ServerCapabilities = server_capabilities_;
  in.User = user;
  in.Password = password;
  in.Database = database;
  in.Scramble = scramble_;
  in.ScrambleComplete = scramble_complete_;

  LoginState login;
  login.Password = password;
  login.Challenge.assign(scramble_.begin(), scramble_.end());
  login.Tls = in.ClientFlags & CLIENT_SSL;
  login.ServerPublicKey = ReadServerPublicKey();
  login.AllowPublicKeyRequest = allow_public_key_request_;
  const LoginMethod* method = &NativeLoginMethod();
  if (in.ClientFlags & CLIENT_PLUGIN_AUTH) {
    // The greeting's method answers at once when it can; otherwise the 4.1 method does, and the
    // server switches to the account's own method.
    const LoginMethod* named = FindLoginMethod(greeting.LoginMethod);
    if (named != nullptr && named->AnswersGreeting) method = named;
    in.LoginMethod = std::string(method->Name);
    in.LoginAnswer = method->Answer(login);
  }
  login_method_ = std::string(method->Name);
  if (!(server_capabilities_ & CLIENT_SECURE_CONNECTION) && !password.empty())
    login_method_ = "mysql_old_password";
  HandshakeResponse response = BuildHandshakeResponse(in);

  if (!response.TlsRequest.empty()) {
    // The whole fixed part travels in clear, then TLS starts and the full response follows.
    net_.WriteBytes(response.TlsRequest.data(), response.TlsRequest.size());
    net_.Flush();
    if (auto* tls = dynamic_cast<TMySqlVioTcpSSL*>(net_.Transport()))
      tls->StartTLS();
    else if (auto* handler = dynamic_cast<TMySqlVioHandler*>(net_.Transport()))
      handler->StartTLS();
  }
  client_flags_ = in.ClientFlags;
  net_.WriteBytes(response.Payload.data(), response.Payload.size());
  net_.Flush();

  Authenticate(method, login);
  database_ = database;
  net_.SetMessageLimit(kMaxPacketSize);
  net_.SetCompress(client_flags_ & CLIENT_COMPRESS);
  // From now on an overdue reply is not taken for a frozen server while the server still greets a
  // second connection (mysql/transport/reply_limit.h).
  net_.Transport()->SetAliveCheck([this] { return ServerAnswers(); });
  status_ = 0;
  connected_ = true;
  closed_ = false;
}

bool TMySqlSession::ServerAnswers() const {
  return ServerGreets(host_, port_, user_, password_, protocol_ == mpPipe ? mpPipe : mpTCP,
                      pipe_name_);
}

bool TMySqlSession::ServerGreets(const std::string& host, int port, const std::string& user,
                                 const std::string& password, int protocol,
                                 const std::string& pipe_name) {
  TMySqlSession probe;
  probe.SetConnectTimeout(MySqlAliveGreetingSeconds());
  probe.SetProtocol(protocol);
  try {
    // A whole login and a quit, so that the server counts no aborted connection. A server that
    // asks for TLS refuses the login with an error packet: that is an answer too.
    probe.Connect(host, user, password, {}, port, pipe_name, 0);
    probe.Close();
    return true;
  } catch (const Exception&) {
    // Any reply (a refused login, "too many connections") still shows a live server.
    return probe.greeting_read_ || probe.answered_;
  }
}

std::string TMySqlSession::ReadServerPublicKey() const {
  if (server_public_key_file_.empty()) return {};
  std::string key;
  const int error = ReadWholeFile(server_public_key_file_, kMaxPublicKeyPem, key);
  if (error != 0 || key.empty())
    throw EMySqlException(CR_SERVER_HANDSHAKE_ERR,
                          "cannot read the server's public key from '" + server_public_key_file_ +
                              "': " + (error != 0 ? std::strerror(error) : "the file is empty") +
                              " (a PEM file of at most " + std::to_string(kMaxPublicKeyPem) +
                              " bytes)");
  return key;
}

namespace {

// A name the server sent, fit for an error message: printable ASCII only.
std::string PrintableName(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c >= ' ' && c < 127 && out.size() < kMaxLoginMethodName) out.push_back(c);
  return out;
}

}  // namespace

void TMySqlSession::Authenticate(const LoginMethod* method, LoginState& login) {
  const bool secure = server_capabilities_ & CLIENT_SECURE_CONNECTION;
  const bool by_name = client_flags_ & CLIENT_PLUGIN_AUTH;
  for (int exchange = 0;; ++exchange) {
    net_.ReadPacket();  // an error packet raises the server's error
    ByteSpan reply = net_.Payload();
    if (!reply.empty() && reply[0] == 0) break;  // OK: logged in
    if (exchange == kMaxLoginExchanges)
      throw EMySqlException(CR_SERVER_HANDSHAKE_ERR, "the server's login did not end after " +
                                                         std::to_string(kMaxLoginExchanges) +
                                                         " exchanges");
    ByteVector copy(reply.begin(), reply.end());
    std::optional<ByteVector> answer;
    if (secure && copy.size() == 1 && copy[0] == kEofMarker) {
      // The server asks for the pre-4.1 method against the greeting's scramble.
      method = FindLoginMethod("mysql_old_password");
      login.Challenge.assign(scramble_.begin(), scramble_.end());
      answer = method->Answer(login);
    } else if (by_name && copy.size() > 1 && copy[0] == kEofMarker) {
      AuthSwitchRequest request = ParseAuthSwitchRequest(copy);
      method = FindLoginMethod(request.Method);
      if (method == nullptr)
        throw EMySqlException(CR_SERVER_HANDSHAKE_ERR,
                              "the server asks for the authentication method '" +
                                  PrintableName(request.Method) +
                                  "', which this client does not have");
      login.Challenge = std::move(request.Challenge);
      login.AwaitingPublicKey = false;
      answer = method->Answer(login);
    } else if (by_name && !copy.empty() && copy[0] == 1 && method->More != nullptr) {
      answer = method->More(login, ByteSpan(copy).subspan(1));
    } else if (!by_name && secure && copy.size() == 24 && copy[0] != 0) {
      // An early 4.1 server's second challenge.
      ByteVector reply_bytes = SecondChallengeReply(copy, login.Password, scramble_);
      if (copy[0] == '*') reply_bytes.push_back(0);
      answer = std::move(reply_bytes);
    } else if (!by_name && copy.size() > 1 && copy[0] == kEofMarker) {
      WireReader r(ByteSpan(copy).subspan(1));
      throw EMySqlException(CR_SERVER_HANDSHAKE_ERR,
                            "the server asks for the authentication method '" +
                                PrintableName(r.ZeroTerminated()) +
                                "', which this client does not have");
    } else {
      throw EMySqlException(CR_SERVER_HANDSHAKE_ERR,
                            "the server's reply to the login is not an OK packet");
    }
    login_method_ = std::string(method->Name);
    if (!answer) continue;
    net_.ResetPacketBuffer();
    if (answer->empty()) {
      net_.SendEmptyPacket();
    } else {
      net_.WriteBytes(answer->data(), answer->size());
      net_.Flush();
    }
  }
  OkPacket ok =
      ParseOkPacket(net_.Payload(), Protocol41(), server_capabilities_ & CLIENT_TRANSACTIONS);
  if (ok.HasStatus) server_status_ = ok.ServerStatus;
}

void TMySqlSession::Close() {
  if (closed_) return;
  closed_ = true;
  status_ = 0;
  try {
    if (connected_ && net_.Transport() != nullptr) {
      net_.ResetPacket();
      net_.WriteByte(COM_QUIT);
      net_.Flush();
    }
  } catch (...) {
    connected_ = false;
    net_.Close();
    throw;
  }
  connected_ = false;
  net_.Close();
}

// ---------------------------------------------------------------- commands

template <typename Action>
void TMySqlSession::Exchange(Action&& action) {
  try {
    action();
  } catch (const Exception& failure) {
    AfterFailure(failure);
    throw;
  }
}

void TMySqlSession::AfterFailure(const Exception& failure) {
  const auto* my = dynamic_cast<const EMySqlException*>(&failure);
  if (my != nullptr && my->ReplyComplete) {
    status_ = 0;
    server_status_ &= static_cast<uint16_t>(~SERVER_MORE_RESULTS_EXISTS);
    return;
  }
  MarkLost();
}

void TMySqlSession::MarkLost() {
  status_ = 0;
  server_status_ &= static_cast<uint16_t>(~SERVER_MORE_RESULTS_EXISTS);
  if (CurrentResult != nullptr) CurrentResult->Detach();
  CurrentResult = nullptr;
  net_.Close();
}

void TMySqlSession::RequireReady() const {
  if (status_ != 0) throw EMySqlException(CR_COMMANDS_OUT_OF_SYNC);
}

void TMySqlSession::SendCommand(TMySqlCommandCode command, std::string_view argument,
                                bool read_reply) {
  if (net_.Transport() == nullptr) throw EMySqlException(CR_SERVER_GONE_ERROR);
  net_.Transport()->SetTimeout(BoundedReplyWait(command_timeout_));
  RequireReady();
  info_.clear();
  affected_rows_ = 0;
  local_files_.clear();
  Exchange([&] {
    net_.ResetPacket();
    net_.WriteByte(command);
    net_.WriteBytes(argument);
    net_.Flush();
    if (read_reply) net_.ReadPacket();
  });
}

void TMySqlSession::SelectDb(const std::string& database) {
  SendCommand(COM_INIT_DB, database, true);
  database_ = database;
}

void TMySqlSession::Query(std::string_view statement) {
  SendCommand(COM_QUERY, statement, false);
  // The files the text names are looked for only when they may be asked for: when the server's
  // reply asks for one, or when further results of the text follow this call (the caller's text
  // is gone by then).
  unscanned_text_ = statement;
  unscanned_ = true;
  struct ForgetText {
    TMySqlSession& session;
    ~ForgetText() {
      session.unscanned_ = false;
      session.unscanned_text_ = {};
    }
  } forget{*this};
  ReadQueryResult();
  if (status_ != 0 || MoreResults()) ScanLocalFiles();
}

void TMySqlSession::ScanLocalFiles() {
  if (!unscanned_) return;
  unscanned_ = false;
  local_files_ = LocalInfileNames(unscanned_text_);
  unscanned_text_ = {};
}

void TMySqlSession::Kill(uint32_t thread_id) {
  char id[4] = {static_cast<char>(thread_id), static_cast<char>(thread_id >> 8),
                static_cast<char>(thread_id >> 16), static_cast<char>(thread_id >> 24)};
  SendCommand(COM_PROCESS_KILL, std::string_view(id, 4), true);
}

void TMySqlSession::Ping() { SendCommand(COM_PING, {}, true); }

void TMySqlSession::ResetConnection() {
  SendCommand(COM_RESET_CONNECTION, {}, true);
  // The reply is an OK packet (an error packet has raised): its status (no transaction,
  // autocommit) is the session's now.
  if (net_.Payload().empty() || net_.Payload()[0] != 0) ThrowMalformedPacket();
  const OkPacket ok =
      ParseOkPacket(net_.Payload(), Protocol41(), server_capabilities_ & CLIENT_TRANSACTIONS);
  server_status_ = ok.HasStatus ? ok.ServerStatus : static_cast<uint16_t>(SERVER_STATUS_AUTOCOMMIT);
}

void TMySqlSession::ReadQueryResult() {
  // An error reply carries no status: the flags known before it stay (NO_BACKSLASH_ESCAPES above
  // all, which decides how literals are rendered).
  const uint16_t known_status = server_status_ & static_cast<uint16_t>(~SERVER_MORE_RESULTS_EXISTS);
  Exchange([&] {
    try {
      ReadQueryReply();
    } catch (const EMySqlException& e) {
      if (e.ReplyComplete) server_status_ = known_status;
      throw;
    }
  });
}

void TMySqlSession::ReadQueryReply() {
  server_status_ = SERVER_STATUS_AUTOCOMMIT;
  pending_fields_.clear();
  field_count_ = 0;
  net_.ReadPacket();
  std::string file_failure;
  for (;;) {
    WireReader r(net_.Payload());
    const int64_t first = r.LengthEncoded();
    if (first == 0) {
      OkPacket ok =
          ParseOkPacket(net_.Payload(), Protocol41(), server_capabilities_ & CLIENT_TRANSACTIONS);
      affected_rows_ = ok.AffectedRows;
      insert_id_ = ok.InsertId;
      if (ok.HasStatus) server_status_ = ok.ServerStatus;
      if (ok.HasWarnings) warning_count_ = ok.WarningCount;
      info_ = std::move(ok.Info);
      // The server took an empty file; the caller still learns that the file was not sent. Further
      // results of the statement text cannot be told apart from a new reply: then the session is
      // lost.
      if (!file_failure.empty()) {
        EMySqlException refused(CR_UNKNOWN_ERROR, file_failure);
        refused.ReplyComplete = !(server_status_ & SERVER_MORE_RESULTS_EXISTS);
        throw refused;
      }
      return;
    }
    if (first == kLengthEncodedNull) {
      file_failure = SendLocalFile(std::string(r.Rest()));
      continue;
    }
    if (first < 0 || first > 0xFFFF) ThrowMalformedPacket();
    if (!(server_status_ & SERVER_STATUS_AUTOCOMMIT)) server_status_ |= SERVER_STATUS_IN_TRANS;
    if (!r.AtEnd()) extra_ = r.LengthEncoded();
    pending_fields_ = ReadFieldDefinitions(static_cast<size_t>(first));
    field_count_ = static_cast<int>(first);
    status_ = 1;
    warning_count_ = 0;
    return;
  }
}

std::vector<TMySqlFieldInfo> TMySqlSession::ReadFieldDefinitions(size_t expected) {
  std::vector<TMySqlFieldInfo> fields;
  const bool protocol41 = Protocol41();
  const bool long_flag = server_capabilities_ & CLIENT_LONG_FLAG;
  ByteVector packet;
  for (;;) {
    net_.ReceiveBuffer(packet);
    if (IsEofPacket(packet, false)) {
      EofPacket eof = ParseEofPacket(packet);
      if (eof.HasStatus) {
        warning_count_ = eof.WarningCount;
        server_status_ = eof.ServerStatus;
      }
      break;
    }
    if (fields.size() >= expected) ThrowMalformedPacket();
    fields.push_back(ParseColumnDefinition(packet, protocol41, long_flag));
  }
  if (fields.size() != expected) ThrowMalformedPacket();
  return fields;
}

std::string TMySqlSession::SendLocalFile(const std::string& file_name) {
  net_.ResetPacketBuffer();
  ScanLocalFiles();
  std::string failure;
  auto named = std::find(local_files_.begin(), local_files_.end(), file_name);
  if (named == local_files_.end()) {
    // Not asked for by this client: answered with an empty file, never with the file's contents.
    failure = "LOAD DATA LOCAL: the server asked for the file '" + file_name +
              "', which the statement sent does not name; no file was sent";
  } else if (std::FILE* file = std::fopen(file_name.c_str(), "rb")) {
    local_files_.erase(named);
    uint8_t chunk[8192];
    try {
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        net_.WriteBytes(chunk, n);
        net_.Flush();
      }
      if (std::ferror(file))
        failure = "LOAD DATA LOCAL: cannot read file '" + file_name + "': " + std::strerror(errno);
    } catch (...) {
      std::fclose(file);
      throw;
    }
    std::fclose(file);
  } else {
    local_files_.erase(named);
    failure = "LOAD DATA LOCAL: cannot read file '" + file_name + "': " + std::strerror(errno);
  }
  net_.SendEmptyPacket();
  try {
    net_.ReadPacket();
  } catch (const EMySqlException& e) {
    // The server's refusal of the empty file says less than why the file was not sent.
    if (failure.empty() || !e.ReplyComplete) throw;
    EMySqlException refused(CR_UNKNOWN_ERROR, failure);
    refused.ReplyComplete = true;
    throw refused;
  }
  return failure;
}

std::unique_ptr<TMySqlResultSet> TMySqlSession::UseResult() {
  if (field_count_ == 0 || pending_fields_.empty()) return nullptr;
  if (status_ != 1)
    throw EMySqlException(CR_COMMANDS_OUT_OF_SYNC, "mysql.status = " + std::to_string(status_));
  auto result = std::make_unique<TMySqlResultSet>(*this, pending_fields_, false);
  status_ = 2;
  CurrentResult = result.get();
  return result;
}

void TMySqlSession::ReadEndOfRows(ByteSpan eof) {
  if (eof.size() > 1) {
    EofPacket p = ParseEofPacket(eof);
    warning_count_ = p.WarningCount;
    server_status_ = p.ServerStatus;
  }
  status_ = 0;
}

void TMySqlSession::DiscardRows() {
  if (net_.Compress()) {
    for (;;) {
      net_.ReadPacket();
      ByteSpan p = net_.Payload();
      if (p.size() <= 8 && !p.empty() && p[0] == kEofMarker) {
        ReadEndOfRows(p);
        return;
      }
    }
  }
  ByteVector piece;
  bool continuation = false;
  for (;;) {
    uint8_t first = 0;
    size_t length = net_.ReadPacketInPieces(piece, !continuation, first);
    if (!continuation && length <= 8 && length > 0 && first == kEofMarker) {
      ReadEndOfRows(piece);
      return;
    }
    continuation = length == TMySqlNet::kMaxPacket;
  }
}

void TMySqlSession::DiscardPending() {
  if (CurrentResult != nullptr) CurrentResult->Detach();
  CurrentResult = nullptr;
  const bool procedure = stored_procedure_call_;
  stored_procedure_call_ = false;
  if (!Connected()) {
    status_ = 0;
    return;
  }
  Exchange([&] {
    for (;;) {
      if (status_ != 0) DiscardRows();
      status_ = 0;
      // A stored procedure call ends with further results (at least its final OK): take them too.
      if (!procedure || !MoreResults()) break;
      ReadQueryResult();
    }
  });
}

int TMySqlSession::NextResult() {
  if (status_ != 0)
    throw EMySqlException(CR_COMMANDS_OUT_OF_SYNC, "mysql.status = " + std::to_string(status_));
  affected_rows_ = -1;
  if (!MoreResults()) return -1;
  ReadQueryResult();
  return 0;
}

// ---------------------------------------------------------------- prepared statements

TMySqlStatement TMySqlSession::StmtPrepare(std::string_view statement) {
  SendCommand(COM_STMT_PREPARE, statement, false);
  TMySqlStatement s;
  Exchange([&] {
    net_.ReadPacket();
    WireReader r(net_.Payload());
    r.Byte();
    s.Id = r.Int32();
    const uint16_t columns = r.Int16();
    s.ParamCount = r.Int16();
    if (s.ParamCount > 0) ReadFieldDefinitions(static_cast<size_t>(s.ParamCount));
    if (columns > 0) s.Columns = ReadFieldDefinitions(columns);
  });
  s.Prepared = true;
  return s;
}

std::unique_ptr<TMySqlResultSet> TMySqlSession::StmtExecute(
    TMySqlStatement& statement, const std::vector<TMySqlParam>& params) {
  if (!statement.Prepared) throw EMySqlException(CR_NO_PREPARE_STMT);
  ByteVector argument;
  PutInt32(argument, statement.Id);
  PutByte(argument, 0);
  PutInt32(argument, 1);
  if (statement.ParamCount > 0 && params.size() == static_cast<size_t>(statement.ParamCount)) {
    std::vector<int> types;
    for (const TMySqlParam& p : params) types.push_back(MySqlTypeOfParam(p.DataType));
    const bool send_types = types != statement.LastParamTypes;
    PutParamBlock(argument, params, send_types);
    statement.LastParamTypes = types;
  }
  SendCommand(COM_STMT_EXECUTE, AsText(argument), false);
  ReadQueryResult();
  if (field_count_ == 0) return nullptr;
  auto result = std::make_unique<TMySqlResultSet>(*this, pending_fields_, true);
  status_ = 2;
  CurrentResult = result.get();
  return result;
}

void TMySqlSession::StmtClose(TMySqlStatement& statement) {
  if (!statement.Prepared) return;
  DiscardPending();
  char id[4] = {static_cast<char>(statement.Id), static_cast<char>(statement.Id >> 8),
                static_cast<char>(statement.Id >> 16), static_cast<char>(statement.Id >> 24)};
  statement.Prepared = false;
  SendCommand(COM_STMT_CLOSE, std::string_view(id, 4), false);
}

}  // namespace zel
